#include "base/log/log.h"
#include "config/config_files.h"
#include "config/resource_unpack.h"
#include "config/root_dir_list.h"
#include "config/xml_archive.h"
#include "platform/files.h"

win::BOOL CUninstallRootDirList::LoadFromFile(const char16_t* path) {
  if (!path) return FALSE;
  CXMLArchive archive;
  if (archive.Open(path, 0) != win::S_OK) {
    WriteLog(u"root dir list not loaded: %s", archive.GetLastErrorText());
    return FALSE;
  }
  LoadFromArchive(archive);
  return TRUE;
}

win::BOOL CUninstallRootDirList::LoadFromResource(win::HINSTANCE instance, win::LPCWSTR name, win::LPCWSTR type) {
  CResourceUnpack resource;
  if (!resource.Init(instance, name, type)) return FALSE;
  std::u16string path;
  if (!MakeUniqueTempPath(path) || !resource.WriteToFile(path.c_str())) return FALSE;
  const win::BOOL loaded = LoadFromFile(path.c_str());
  win::DeleteFileW(path.c_str());
  return loaded;
}
