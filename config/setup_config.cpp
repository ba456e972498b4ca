#include "config/setup_config.h"

#include <algorithm>
#include <cstring>

#include "base/log/log.h"
#include "config/config_files.h"
#include "config/resource_unpack.h"
#include "config/xml_archive.h"

namespace {

constexpr size_t kMaxProjectPath = 512;

template <typename Record>
win::BOOL CopyRecord(const std::vector<Record>& records, int index, Record* out) {
  if (out) std::memset(out, 0, sizeof *out);
  if (!out || index < 0 || index >= static_cast<int>(records.size())) return FALSE;
  *out = records[static_cast<size_t>(index)];
  return TRUE;
}

}  // namespace

win::BOOL CSetupConfig::CopyOut(const std::u16string& text, win::LPWSTR out, int size) {
  if (!out) return FALSE;
  if (size > 0) out[0] = u'\0';
  if (size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return FALSE;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = u'\0';
  return TRUE;
}

win::BOOL CSetupConfig::GetCloseProgram(int index, CloseProgramRecord* out) {
  return CopyRecord(data_.closePrograms, index, out);
}

win::BOOL CSetupConfig::GetInstProgram(int index, InstProgramRecord* out) {
  return CopyRecord(data_.instPrograms, index, out);
}

win::BOOL CSetupConfig::GetUninstProgram(int index, UninstProgramRecord* out) {
  return CopyRecord(data_.uninstPrograms, index, out);
}

win::BOOL CSetupConfig::GetCheckFile(int index, win::LPWSTR out, int size) {
  if (index < 0 || index >= GetCheckFileCount()) {
    if (out && size > 0) out[0] = u'\0';
    return FALSE;
  }
  return CopyOut(data_.checkFiles[static_cast<size_t>(index)], out, size);
}

win::BOOL CSetupConfig::Load(const char16_t* path) {
  if (!path || !*path) return FALSE;
  const std::u16string projectPath = path;
  if (projectPath.size() >= kMaxProjectPath || !IsExistingFile(path)) {
    WriteLog(u"project file missing: %s", projectPath);
    return FALSE;
  }
  CXMLArchive archive;
  if (archive.Open(path, 0) != win::S_OK) {
    WriteLog(u"project file not loaded: %s", archive.GetLastErrorText());
    return FALSE;
  }
  setup_project::ReadProjectFiles(archive, FolderOf(projectPath), data_);
  // The root-folder list is what keeps the uninstall from touching foreign files: it is required.
  if (!IsExistingFile(data_.rootDirListPath.c_str())) {
    WriteLog(u"root dir list missing: %s", data_.rootDirListPath);
    return FALSE;
  }
  rootDirList_.LoadFromFile(data_.rootDirListPath.c_str());
  setup_project::ReadProjectBody(archive, IsNative64BitSystem(), data_);
  return TRUE;
}

win::BOOL CSetupConfig::LoadFromResource(win::HINSTANCE instance, win::LPCWSTR resourceName, win::LPCWSTR resourceType,
                                         win::LPCWSTR fileName) {
  CResourceUnpack resource;
  if (!resource.Init(instance, resourceName, resourceType)) {
    WriteLog(u"setup resource not found");
    return FALSE;
  }
  std::u16string folder;
  if (!resource.ExtractToTempFolder(folder)) {
    WriteLog(u"setup resource not extracted (%d bytes)", resource.Size());
    return FALSE;
  }
  data_.extractFolder = folder;
  const std::u16string projectPath = folder + u"\\" + (fileName ? fileName : u"");
  return Load(projectPath.c_str());
}

CSetupConfig::~CSetupConfig() {
  if (!data_.extractFolder.empty()) DeleteFolderTree(data_.extractFolder);
}
