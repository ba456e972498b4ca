#pragma once
// The top-level folders and files of the installation folder that the product owns, keyed by
// their upper-cased names so that they match without regard to case.
#include <map>
#include <string>

#include "platform/module.h"
#include "platform/types.h"

class CXMLArchive;

struct RootDirItemRecord {
  win::WCHAR name[win::MAX_PATH];
  int isDir;
  int optional;
};

class IUninstallRootDirList {
 public:
  // Writes the resource to a temporary file, loads it and deletes the file again.
  virtual win::BOOL LoadFromResource(win::HINSTANCE instance, win::LPCWSTR name, win::LPCWSTR type) = 0;
  // FALSE for a null path or a document that does not load; the entries are then kept.
  virtual win::BOOL LoadFromFile(const char16_t* path) = 0;
  virtual int GetCount() const = 0;
  // In the order of the upper-cased names.
  virtual win::BOOL GetItem(int index, RootDirItemRecord* record) const = 0;
  // TRUE unless `name` is null, whether or not it was listed.
  virtual win::BOOL Remove(const char16_t* name) = 0;
  virtual win::BOOL Contains(const char16_t* name) const = 0;
  virtual ~IUninstallRootDirList() = default;
};

class CUninstallRootDirList : public IUninstallRootDirList {
 public:
  CUninstallRootDirList() = default;
  ~CUninstallRootDirList() override = default;

  win::BOOL LoadFromResource(win::HINSTANCE instance, win::LPCWSTR name, win::LPCWSTR type) override;
  win::BOOL LoadFromFile(const char16_t* path) override;
  int GetCount() const override { return static_cast<int>(entries_.size()); }
  // A name too long for the record is cut to 259 units.
  win::BOOL GetItem(int index, RootDirItemRecord* record) const override;
  win::BOOL Remove(const char16_t* name) override;
  win::BOOL Contains(const char16_t* name) const override;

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
