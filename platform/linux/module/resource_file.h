#pragma once
// The resources of one machine file: its ".rsrc" section parsed as a .res stream. Loaded files
// are cached by path and identity (size, time, inode) and kept for the life of the process, so
// that pointers handed out by LockResource stay valid however long a caller keeps them; a file
// that changes on disk is read again under a new cache entry.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/resfmt/res_format.h"
#include "platform/types.h"

namespace win::backend {

inline constexpr DWORD kBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT

class ResourceFile {
 public:
  struct Entry {
    resfmt::ResId type;
    resfmt::ResId name;
    WORD language = 0;
    std::span<const std::uint8_t> data;
  };

  // Reads the file. On failure returns null with `error` set to the Win32 code:
  // ERROR_FILE_NOT_FOUND (unreadable), ERROR_BAD_EXE_FORMAT (not an ELF file), ERROR_BAD_FORMAT
  // (a damaged resource section), ERROR_RESOURCE_DATA_NOT_FOUND (no resource section). A damaged file is reported on
  // stderr once, naming the file and the fault.
  static std::shared_ptr<const ResourceFile> Load(const std::filesystem::path& hostFile, DWORD& error);
  // The same, reading the file anew and keeping nothing.
  static std::shared_ptr<const ResourceFile> LoadUncached(const std::filesystem::path& hostFile, DWORD& error);
  // The same over bytes already in memory (a .res stream).
  static std::shared_ptr<const ResourceFile> FromRes(std::vector<std::uint8_t> res, std::string& error);

  // `language` 0 picks the neutral-language entry, else the first in file order; any other
  // value must match exactly. Null with `error` = ERROR_RESOURCE_TYPE_NOT_FOUND,
  // ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND.
  const Entry* Find(const resfmt::ResId& type, const resfmt::ResId& name, WORD language, DWORD& error) const;

  // True when `entry` points into this file's table.
  bool Owns(const Entry* entry) const;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;
};

}  // namespace win::backend
