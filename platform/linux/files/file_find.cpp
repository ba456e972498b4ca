// FindFirstFileW and its companions.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/files/file_attributes.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/file_links.h"
#include "platform/linux/files/file_object.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/wildcard.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win {
namespace {

struct FoundEntry {
  std::u16string name;
  std::filesystem::path host;
};

// A snapshot of the matching names; each entry is looked at again when it is handed out, so one
// deleted in the meantime is passed over.
class FindObject : public backend::KernelObject {
 public:
  explicit FindObject(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}

  bool Next(WIN32_FIND_DATAW* data) {
    while (next_ < entries_.size()) {
      const FoundEntry& e = entries_[next_++];
      if (Fill(e, data)) return true;
    }
    return false;
  }

 private:
  static bool Fill(const FoundEntry& e, WIN32_FIND_DATAW* data) {
    struct statx sx {};
    // A link is listed as itself, also when its target is missing.
    if (::statx(AT_FDCWD, e.host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    *data = WIN32_FIND_DATAW{};
    const auto link = S_ISLNK(sx.stx_mode) ? backend::LinkAttributes(e.host) : std::nullopt;
    const bool directory = S_ISDIR(sx.stx_mode) || (link && (*link & FILE_ATTRIBUTE_DIRECTORY));
    auto convert = [](const struct statx_timestamp& t) {
      return backend::ToFileTime(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
    };
    data->dwFileAttributes = link ? *link : backend::AttributesOf(e.host, directory);
    data->ftCreationTime = convert((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
    data->ftLastAccessTime = convert(sx.stx_atime);
    data->ftLastWriteTime = convert(sx.stx_mtime);
    const unsigned long long size = directory || link ? 0 : static_cast<unsigned long long>(sx.stx_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    const size_t n = std::min<size_t>(e.name.size(), MAX_PATH - 1);
    std::copy(e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(n), data->cFileName);
    data->cFileName[n] = 0;
    return true;
  }

  std::vector<FoundEntry> entries_;
  size_t next_ = 0;
};

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* data) {
  if (!fileName || !data) {
    SetLastError(fileName ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view text(fileName);
  size_t sep = text.find_last_of(u"\\/");
  std::u16string folder, pattern;
  if (sep == std::u16string_view::npos) {
    const bool drive = text.size() >= 2 && text[1] == u':';
    folder = drive ? std::u16string(text.substr(0, 2)) : u".";
    pattern = std::u16string(text.substr(drive ? 2 : 0));
  } else {
    folder = std::u16string(text.substr(0, sep + 1));
    pattern = std::u16string(text.substr(sep + 1));
  }
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (backend::HasWildcards(folder)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  backend::MachinePath dir;
  if (DWORD error = backend::ResolveMachinePath(folder, dir)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // The whole name counts against MAX_PATH, as with any other path.
  if (dir.windows.size() + 1 + pattern.size() >= MAX_PATH && !text.starts_with(u"\\\\?\\")) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  if (::stat(dir.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<FoundEntry> found;
  const bool root = dir.windows.size() == 3;
  if (!root) {
    if (backend::MatchesFilePattern(u".", pattern)) found.push_back({u".", dir.host});
    if (backend::MatchesFilePattern(u"..", pattern)) found.push_back({u"..", dir.host.parent_path()});
  }
  std::vector<FoundEntry> named;
  if (DIR* d = ::opendir(dir.host.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view raw(e->d_name);
      if (raw == "." || raw == "..") continue;
      std::u16string name = text::Utf8ToUtf16(raw);
      if (backend::MatchesFilePattern(name, pattern)) named.push_back({std::move(name), dir.host / std::string(raw)});
    }
    ::closedir(d);
  } else {
    SetLastError(backend::FileErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::sort(named.begin(), named.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return text::OrdinalUpper(a.name) < text::OrdinalUpper(b.name);
  });
  found.insert(found.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
  auto object = std::make_shared<FindObject>(std::move(found));
  if (!object->Next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return backend::InsertObject(std::move(object));
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* data) {
  auto object = backend::LookupObjectAs<FindObject>(findFile);
  if (!object) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  if (!backend::LookupObjectAs<FindObject>(findFile)) return FALSE;
  return CloseHandle(findFile);
}

}  // namespace win
