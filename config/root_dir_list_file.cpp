#include "config/root_dir_list.h"
#include "config/xml_archive.h"

win::BOOL CUninstallRootDirList::LoadFromFile(const char16_t* path) {
  if (!path) return FALSE;
  CXMLArchive archive;
  if (archive.Open(path, 0) != win::S_OK) return FALSE;
  LoadFromArchive(archive);
  return TRUE;
}
