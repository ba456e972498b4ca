#include "config/root_dir_list.h"

#include <algorithm>
#include <iterator>

#include "config/xml_archive.h"
#include "text/crt.h"

void CUninstallRootDirList::ReadItems(const CXMLArchive& archive, const char16_t* path, int isDir) {
  const CXMLArchiveItemList parent = archive.GetItemList(path);
  if (parent.GetCount() == 0) return;
  const CXMLArchiveItemList items = parent.GetChildList(0, u"Item");
  for (int i = 0; i < items.GetCount(); ++i) {
    const CXMLArchiveItem item = items.GetItem(i);
    if (item.IsEmpty()) break;
    std::u16string name;
    item.GetAttribute(u"Name", name);
    int optional = 0;
    item.GetAttributeInt(u"optional", optional, 0);
    entries_[text::CrtUpper(name)] = Entry{name, isDir, optional};
  }
}

void CUninstallRootDirList::LoadFromArchive(const CXMLArchive& archive) {
  entries_.clear();
  // Files are read after folders: a name listed as both ends up a file.
  ReadItems(archive, u"RootDirFiles/Dir", 1);
  ReadItems(archive, u"RootDirFiles/File", 0);
}

win::BOOL CUninstallRootDirList::GetItem(int index, RootDirItemRecord* record) const {
  if (!record || index < 0 || index >= GetCount()) return FALSE;
  const Entry& entry = std::next(entries_.begin(), index)->second;
  const size_t n = std::min<size_t>(entry.name.size(), win::MAX_PATH - 1);
  std::copy_n(entry.name.data(), n, record->name);
  record->name[n] = u'\0';
  record->isDir = entry.isDir;
  record->optional = entry.optional;
  return TRUE;
}

win::BOOL CUninstallRootDirList::Remove(const char16_t* name) {
  if (!name) return FALSE;
  entries_.erase(text::CrtUpper(name));
  return TRUE;
}

win::BOOL CUninstallRootDirList::Contains(const char16_t* name) const {
  if (!name) return FALSE;
  return entries_.count(text::CrtUpper(name)) ? TRUE : FALSE;
}
