#pragma once
// The top-level folders and files of the installation folder that the product owns, keyed by
// their upper-cased names so that they match without regard to case.
#include <map>
#include <string>

#include "platform/types.h"

class CXMLArchive;

struct RootDirItemRecord {
  win::WCHAR name[win::MAX_PATH];
  int isDir;
  int optional;
};

class CUninstallRootDirList {
 public:
  CUninstallRootDirList() = default;
  virtual ~CUninstallRootDirList() = default;

  // FALSE for a null path or a document that does not load; the entries are then kept.
  virtual win::BOOL LoadFromFile(const char16_t* path);
  virtual int GetCount() const { return static_cast<int>(entries_.size()); }
  // In the order of the upper-cased names. A name too long for the record is cut to 259 units.
  virtual win::BOOL GetItem(int index, RootDirItemRecord* record) const;
  virtual win::BOOL Remove(const char16_t* name);
  virtual win::BOOL Contains(const char16_t* name) const;

  // Replaces the entries with those of an open list document.
  void LoadFromArchive(const CXMLArchive& archive);

 private:
  struct Entry {
    std::u16string name;
    int isDir;
    int optional;
  };
  void ReadItems(const CXMLArchive& archive, const char16_t* path, int isDir);

  std::map<std::u16string, Entry> entries_;
};
