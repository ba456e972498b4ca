#include "platform/linux/module/resource_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/linux/resfmt/elf_section.h"

namespace win::backend {
namespace {

struct FileKey {
  std::string path;
  dev_t device;
  ino_t inode;
  off_t size;
  std::int64_t mtimeNs;
  auto Tie() const { return std::tie(path, device, inode, size, mtimeNs); }
  bool operator<(const FileKey& other) const { return Tie() < other.Tie(); }
};

std::mutex g_cacheLock;
std::map<FileKey, std::shared_ptr<const ResourceFile>>& Cache() {
  static auto* cache = new std::map<FileKey, std::shared_ptr<const ResourceFile>>;  // lives to the end
  return *cache;
}

void Report(const std::string& what) { std::fprintf(stderr, "resources: %s\n", what.c_str()); }

}  // namespace

std::shared_ptr<const ResourceFile> ResourceFile::FromRes(std::vector<std::uint8_t> res, std::string& error) {
  auto file = std::make_shared<ResourceFile>();
  file->bytes_ = std::move(res);
  std::vector<resfmt::ResView> views;
  if (!resfmt::ParseRes(file->bytes_, views, error)) return nullptr;
  file->entries_.reserve(views.size());
  for (auto& v : views) file->entries_.push_back(Entry{std::move(v.type), std::move(v.name), v.language, v.data});
  return file;
}

std::shared_ptr<const ResourceFile> ResourceFile::LoadUncached(const std::filesystem::path& hostFile, DWORD& error) {
  auto section = resfmt::ReadElfSection(hostFile, resfmt::kResourceSection);
  switch (section.status) {
    case resfmt::ElfStatus::kOk: break;
    case resfmt::ElfStatus::kCannotOpen: error = ERROR_FILE_NOT_FOUND; return nullptr;
    case resfmt::ElfStatus::kNotElf: error = kBadExeFormat; return nullptr;
    case resfmt::ElfStatus::kNoSection: error = ERROR_RESOURCE_DATA_NOT_FOUND; return nullptr;
    case resfmt::ElfStatus::kBadSection:
      Report(section.error);
      error = ERROR_BAD_FORMAT;
      return nullptr;
  }
  std::string why;
  auto file = FromRes(std::move(section.bytes), why);
  if (!file) {
    Report(hostFile.string() + ": damaged resource section: " + why);
    error = ERROR_BAD_FORMAT;
  }
  return file;
}

std::shared_ptr<const ResourceFile> ResourceFile::Load(const std::filesystem::path& hostFile, DWORD& error) {
  struct stat st {};
  if (::stat(hostFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const FileKey key{std::filesystem::absolute(hostFile).lexically_normal().string(), st.st_dev, st.st_ino, st.st_size,
                    std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  {
    std::lock_guard guard(g_cacheLock);
    auto it = Cache().find(key);
    if (it != Cache().end()) return it->second;
  }
  auto file = LoadUncached(hostFile, error);
  if (!file) return nullptr;
  std::lock_guard guard(g_cacheLock);
  return Cache().emplace(key, std::move(file)).first->second;
}

const ResourceFile::Entry* ResourceFile::Find(const resfmt::ResId& type, const resfmt::ResId& name, WORD language,
                                              DWORD& error) const {
  auto same = [](const resfmt::ResId& stored, const resfmt::ResId& wanted) {
    if (stored.isName != wanted.isName) return false;
    return stored.isName ? resfmt::UpperName(stored.name) == resfmt::UpperName(wanted.name)
                         : stored.number == wanted.number;
  };
  bool typeSeen = false, nameSeen = false;
  const Entry* first = nullptr;
  for (const auto& e : entries_) {
    if (!same(e.type, type)) continue;
    typeSeen = true;
    if (!same(e.name, name)) continue;
    nameSeen = true;
    if (language != 0) {
      if (e.language == language) return &e;
      continue;
    }
    if ((e.language & 0x3FF) == 0) return &e;  // a neutral entry wins
    if (!first) first = &e;
  }
  if (first) return first;
  error = !typeSeen   ? ERROR_RESOURCE_TYPE_NOT_FOUND
          : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                      : ERROR_RESOURCE_LANG_NOT_FOUND;
  return nullptr;
}

bool ResourceFile::Owns(const Entry* entry) const {
  const std::less<const Entry*> before;
  return !entries_.empty() && !before(entry, entries_.data()) && before(entry, entries_.data() + entries_.size());
}

}  // namespace win::backend
