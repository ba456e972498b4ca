// Attributes, deletion and folders by path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/core/errors.h"
#include "platform/linux/core/scoped_fd.h"
#include "platform/linux/files/file_attributes.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/file_links.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/in_use.h"

namespace win {
namespace {

using backend::ScopedFd;

using backend::Fail;

// Windows keeps the folder limit short enough for an 8.3 name to fit inside MAX_PATH.
constexpr size_t kMaxFolderPath = MAX_PATH - 12;

}  // namespace

DWORD GetFileAttributesW(LPCWSTR fileName) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(fileName, path)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!path.trailingSeparator)
    if (auto link = backend::LinkAttributes(path.host)) return *link;
  struct stat st {};
  if (::stat(path.host.c_str(), &st) != 0) {
    backend::FailFromErrno(errno, path.host);
    return INVALID_FILE_ATTRIBUTES;
  }
  const bool directory = S_ISDIR(st.st_mode);
  if (path.trailingSeparator && !directory) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return backend::AttributesOf(path.host, directory);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(fileName, path)) return Fail(error);
  struct stat st {};
  if (::stat(path.host.c_str(), &st) != 0) return backend::FailFromErrno(errno, path.host);
  if (path.trailingSeparator && !S_ISDIR(st.st_mode)) return Fail(ERROR_INVALID_NAME);
  if (!backend::StoreAttributes(path.host, attributes)) return backend::FailFromErrno(errno, path.host);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(fileName, path)) return Fail(error);
  if (path.trailingSeparator) return Fail(ERROR_INVALID_NAME);
  if (auto link = backend::LinkAttributes(path.host); link && (*link & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(ERROR_ACCESS_DENIED);
  ScopedFd fd(::open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // A link or a file the host will not let us read is still deleted as a plain name.
    if (errno != ELOOP && errno != EACCES) return backend::FailFromErrno(errno, path.host);
    if (::unlink(path.host.c_str()) != 0) return backend::FailFromErrno(errno, path.host);
    return TRUE;
  }
  if (backend::AttributesOf(fd.get(), false) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  // A folder is refused by unlink itself (EISDIR), as Windows refuses it: ERROR_ACCESS_DENIED.
  const DWORD error = backend::RunIfNotInUse(fd.get(), backend::InUseOp::Delete, [&]() -> DWORD {
    if (::unlink(path.host.c_str()) == 0) return ERROR_SUCCESS;
    return errno == ENOENT ? backend::NotFoundError(path.host) : backend::FileErrorFromErrno(errno);
  });
  return error ? Fail(error) : TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES*) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(pathName, path)) return Fail(error);
  if (path.windows.size() > kMaxFolderPath) return Fail(ERROR_FILENAME_EXCED_RANGE);
  if (::mkdir(path.host.c_str(), 0777) == 0) return TRUE;
  if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(backend::FileErrorFromErrno(errno));
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(pathName, path)) return Fail(error);
  struct stat st {};
  if (::lstat(path.host.c_str(), &st) != 0) return backend::FailFromErrno(errno, path.host);
  if (auto link = backend::LinkAttributes(path.host)) {
    if (!(*link & FILE_ATTRIBUTE_DIRECTORY)) return Fail(ERROR_DIRECTORY);
    // The link goes; what it points to stays.
    return ::unlink(path.host.c_str()) == 0 ? TRUE : backend::FailFromErrno(errno, path.host);
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (backend::AttributesOf(path.host, true) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  if (path.windows.size() == 3) return Fail(ERROR_ACCESS_DENIED);  // a drive's root
  if (::rmdir(path.host.c_str()) != 0) {
    if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return backend::FailFromErrno(errno, path.host);
  }
  return TRUE;
}

int SHCreateDirectoryExW(void*, LPCWSTR pathText, const SECURITY_ATTRIBUTES*) {
  auto finish = [](int result) {
    SetLastError(static_cast<DWORD>(result));
    return result;
  };
  if (!pathText || !*pathText) return finish(static_cast<int>(ERROR_BAD_PATHNAME));
  const std::u16string_view raw(pathText);
  const bool absolute = (raw.size() >= 3 && raw[1] == u':' && (raw[2] == u'\\' || raw[2] == u'/')) ||
                        (raw.size() >= 2 && (raw[0] == u'\\' || raw[0] == u'/') && (raw[1] == u'\\' || raw[1] == u'/'));
  if (!absolute) return finish(static_cast<int>(ERROR_BAD_PATHNAME));
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(pathText, path)) return finish(static_cast<int>(error));
  if (path.windows.size() > kMaxFolderPath) return finish(static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
  struct stat st {};
  if (::stat(path.host.c_str(), &st) == 0) return finish(static_cast<int>(ERROR_ALREADY_EXISTS));
  // Create each missing folder from the root down, as CreateDirectoryW would.
  const std::u16string full = path.windows;
  for (size_t end = full.find(u'\\', 3);; end = full.find(u'\\', end + 1)) {
    const std::u16string part = full.substr(0, end);
    backend::MachinePath step;
    if (DWORD error = backend::ResolveMachinePath(part, step)) return finish(static_cast<int>(error));
    if (::stat(step.host.c_str(), &st) != 0) {
      if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return finish(static_cast<int>(GetLastError()));
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return finish(static_cast<int>(end == std::u16string::npos ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND));
    }
    if (end == std::u16string::npos) break;
  }
  return finish(static_cast<int>(ERROR_SUCCESS));
}

BOOL PathFileExistsW(LPCWSTR pathText) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(pathText, path)) return Fail(error);
  struct stat st {};
  if (::stat(path.host.c_str(), &st) != 0) return backend::FailFromErrno(errno, path.host);
  return TRUE;
}

}  // namespace win
