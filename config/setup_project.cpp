#include "config/setup_project.h"

#include <algorithm>
#include <cstring>

#include "config/xml_archive.h"
#include "text/crt.h"

namespace setup_project {
namespace {

constexpr size_t kMaxWindowClass = 195;

template <size_t N>
void CopyText(win::WCHAR (&target)[N], const std::u16string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, target);
  target[n] = u'\0';
}

// Reads the attributes in order; false when any of them is too long for its record field.
bool ReadTexts(const CXMLArchiveItem& item, std::initializer_list<std::pair<const char16_t*, std::u16string*>> fields) {
  for (const auto& [name, out] : fields) {
    item.GetAttribute(name, *out);
    if (out->size() >= win::MAX_PATH) return false;
  }
  return true;
}

int ReadInt(const CXMLArchiveItem& item, const char16_t* name, int def) {
  int value = def;
  item.GetAttributeInt(name, value, def);
  return value;
}

// Every item of a repeated list until the first one that is not an element.
template <typename Fn>
void ForEachItem(const CXMLArchive& archive, const char16_t* path, Fn fn) {
  const CXMLArchiveItemList list = archive.GetItemList(path);
  for (int i = 0; i < list.GetCount(); ++i) {
    const CXMLArchiveItem item = list.GetItem(i);
    if (item.IsEmpty()) break;
    fn(item);
  }
}

void ReadClosePrograms(const CXMLArchive& archive, SetupProjectData& data) {
  ForEachItem(archive, u"Setup/CloseAllPrograms/Program", [&](const CXMLArchiveItem& item) {
    std::u16string windowClass, message;
    item.GetAttribute(u"WindowClass", windowClass);
    if (windowClass.size() > kMaxWindowClass) return;
    item.GetAttribute(u"Message", message, u"WM_CLOSE");
    CloseProgramRecord record{};
    CopyText(record.windowClass, windowClass);
    record.message = MessageFromName(message);
    record.wParam = static_cast<win::DWORD>(ReadInt(item, u"WPARAM", 0x168));
    record.lParam = static_cast<win::DWORD>(ReadInt(item, u"LPARAM", 0x168));
    record.timeout = static_cast<win::DWORD>(ReadInt(item, u"Timeout", 2000));
    data.closePrograms.push_back(record);
  });
}

void ReadRundllItems(const CXMLArchive& archive, bool is64BitOs, SetupProjectData& data) {
  ForEachItem(archive, u"Setup/RundllUnRegisterOnUnInst/Item", [&](const CXMLArchiveItem& item) {
    std::u16string system;
    item.GetAttribute(u"System", system);
    if (system != u"32" && system != u"64") return;
    if ((system == u"64") != is64BitOs) return;
    std::u16string fileName, entry, cmdline;
    if (!ReadTexts(item, {{u"FileName", &fileName}, {u"Entry", &entry}, {u"Cmdline", &cmdline}})) return;
    RundllUnregisterRecord record{};
    CopyText(record.fileName, fileName);
    CopyText(record.entry, entry);
    CopyText(record.cmdline, cmdline);
    record.waitTime = ReadInt(item, u"WaitTime", 0);
    data.rundllItems.push_back(record);
  });
}

void ReadUninstPrograms(const CXMLArchive& archive, SetupProjectData& data) {
  data.uninstPrograms.clear();
  ForEachItem(archive, u"Setup/CallProgramOnUninst/Program", [&](const CXMLArchiveItem& item) {
    std::u16string fileName, type, funcName, para, cmdline, signType;
    if (!ReadTexts(item, {{u"FileName", &fileName},
                          {u"Type", &type},
                          {u"FuncName", &funcName},
                          {u"Para", &para},
                          {u"Cmdline", &cmdline},
                          {u"SignType", &signType}})) {
      return;
    }
    UninstProgramRecord record{};
    CopyText(record.fileName, fileName);
    CopyText(record.type, type);
    CopyText(record.funcName, funcName);
    CopyText(record.para, para);
    CopyText(record.cmdline, cmdline);
    CopyText(record.signType, signType);
    record.waitTime = ReadInt(item, u"WaitTime", 0);
    record.sync = ReadInt(item, u"Sync", 1);
    data.uninstPrograms.push_back(record);
  });
}

}  // namespace

std::uint32_t RootKeyFromName(std::u16string_view name) {
  static constexpr struct {
    std::u16string_view name;
    std::uint32_t key;
  } kRootKeys[] = {
      {u"HKEY_LOCAL_MACHINE", 0x80000002}, {u"HKEY_CURRENT_USER", 0x80000001},   {u"HKEY_USERS", 0x80000003},
      {u"HKEY_CLASSES_ROOT", 0x80000000},  {u"HKEY_CURRENT_CONFIG", 0x80000005},
  };
  const std::u16string upper = text::CrtUpper(name);
  for (const auto& entry : kRootKeys) {
    if (upper == entry.name) return entry.key;
  }
  return 0x80000002;
}

win::UINT MessageFromName(std::u16string_view name) {
  if (name == u"WM_QUIT") return 18;
  if (name == u"WM_COMMAND") return 273;
  return 16;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  std::u16string path = folder;
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + name;
}

void ReadProjectFiles(const CXMLArchive& archive, const std::u16string& folder, SetupProjectData& data) {
  const CXMLArchiveItem main = archive.GetItem(u"Setup/Main");
  if (!main.IsEmpty()) {
    main.GetAttribute(u"Version", data.version);
    data.minimizeSpace = ReadInt(main, u"MinimizeSpace", data.minimizeSpace);
  }
  const CXMLArchiveItem rootList = archive.GetItem(u"Setup/UninstallRootDirFileList");
  if (!rootList.IsEmpty()) {
    std::u16string file;
    rootList.GetAttribute(u"File", file);
    data.rootDirListPath = JoinPath(folder, file);
  }
  const CXMLArchiveItem fileList = archive.GetItem(u"Setup/FileList");
  if (!fileList.IsEmpty()) {
    data.fileCount = ReadInt(fileList, u"FileCount", data.fileCount);
    std::u16string file;
    fileList.GetAttribute(u"File", file);
    data.fileListPath = JoinPath(folder, file);
  }
}

void ReadProjectBody(const CXMLArchive& archive, bool is64BitOs, SetupProjectData& data) {
  const CXMLArchiveItem reg = archive.GetItem(u"Setup/RegAppPath");
  std::u16string rootName;
  reg.GetAttribute(u"HKEY", rootName);
  data.regRootKey = RootKeyFromName(rootName);
  reg.GetAttribute(u"SubKey", data.regSubKey);
  reg.GetAttribute(u"Value", data.regValue);
  archive.GetItem(u"Setup/Application").GetAttribute(u"MainApp", data.mainApp);

  // A second load must not append to the lists of the first.
  data.closePrograms.clear();
  data.rundllItems.clear();
  ReadClosePrograms(archive, data);
  ReadRundllItems(archive, is64BitOs, data);
  ReadUninstPrograms(archive, data);
}

}  // namespace setup_project
