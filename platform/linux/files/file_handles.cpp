// CreateFileW and the operations on file handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/core/errors.h"
#include "platform/linux/devices/device_object.h"
#include "platform/linux/files/file_attributes.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/file_object.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/in_use.h"

namespace win {
namespace backend {

FileObject::~FileObject() { ::close(fd_); }

HANDLE WrapHostDescriptor(int fd, bool canRead, bool canWrite) {
  return InsertObject(std::make_shared<FileObject>(fd, FileObject::Options{canRead, canWrite, false}, u""));
}

FILETIME ToFileTime(const struct timespec& time) {
  constexpr long long kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
  const unsigned long long ticks = static_cast<unsigned long long>(time.tv_sec + kEpochDifference) * 10000000ULL +
                                   static_cast<unsigned long long>(time.tv_nsec / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace backend

namespace {
using backend::FailHandle;
using backend::FileObject;

bool WantsRead(DWORD access) {
  return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | GENERIC_EXECUTE | FILE_EXECUTE);
}
bool WantsWrite(DWORD access) { return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA); }
// Only FILE_APPEND_DATA, without the right to write anywhere else: every write lands at the end.
bool AppendOnly(DWORD access) {
  return (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
}

HANDLE OpenDirectory(const backend::MachinePath& path, DWORD disposition, DWORD flags) {
  if (disposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
  if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS)) {
    return FailHandle(ERROR_ACCESS_DENIED);
  }
  const int fd = ::open(path.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailHandle(backend::FileErrorFromErrno(errno));
  SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return backend::InsertObject(std::make_shared<FileObject>(fd, FileObject::Options{false, false, true}, path.windows));
}

std::shared_ptr<FileObject> LookupFile(HANDLE handle) { return backend::LookupObjectAs<FileObject>(handle); }

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailHandle(ERROR_INVALID_PARAMETER);
  if (disposition == TRUNCATE_EXISTING && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) return FailHandle(ERROR_NOT_SUPPORTED);
  if (backend::IsDevicePath(fileName)) return backend::OpenDevice(fileName, access, disposition);
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(fileName, path)) return FailHandle(error);

  const DWORD requested = flagsAndAttributes & backend::StoredAttributeMask();
  const bool truncating = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool write = WantsWrite(access);
  struct stat st {};
  const bool exists = ::stat(path.host.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return FailHandle(backend::FileErrorFromErrno(errno));
  if (exists && S_ISDIR(st.st_mode)) return OpenDirectory(path, disposition, flagsAndAttributes);
  if (path.trailingSeparator) return FailHandle(ERROR_INVALID_NAME);

  int fd = -1;
  bool created = false;
  if (exists) {
    if (disposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
    const DWORD current = backend::AttributesOf(path.host, false);
    if ((current & FILE_ATTRIBUTE_READONLY) && (write || truncating)) return FailHandle(ERROR_ACCESS_DENIED);
    // Replacing a hidden or system file needs the caller to ask for those attributes again.
    const DWORD guarded = current & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (disposition == CREATE_ALWAYS && (requested & guarded) != guarded) return FailHandle(ERROR_ACCESS_DENIED);
    fd = ::open(path.host.c_str(), ((write || truncating) ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FailHandle(backend::FileErrorFromErrno(errno));
  } else {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return FailHandle(backend::NotFoundError(path.host));
    }
    // Windows has no execute bit: any file may be started as a program.
    fd = ::open(path.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0777);
    if (fd < 0) {
      if (errno == EEXIST)
        return CreateFileW(fileName, access, share, nullptr, disposition, flagsAndAttributes, nullptr);
      if (errno == ENOENT) return FailHandle(ERROR_PATH_NOT_FOUND);
      return FailHandle(backend::FileErrorFromErrno(errno));
    }
    created = true;
  }

  if (DWORD error = backend::ClaimShareAccess(fd, access, share)) {
    ::close(fd);
    return FailHandle(error);
  }
  if (exists && truncating && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return FailHandle(backend::FileErrorFromErrno(err));
  }
  // New and replaced files get the requested attributes plus ARCHIVE, as Windows gives them.
  if ((created || disposition == CREATE_ALWAYS) && (requested | FILE_ATTRIBUTE_ARCHIVE) != FILE_ATTRIBUTE_ARCHIVE) {
    backend::StoreAttributes(fd, requested | FILE_ATTRIBUTE_ARCHIVE);
  } else if (exists && disposition == CREATE_ALWAYS) {
    backend::StoreAttributes(fd, FILE_ATTRIBUTE_ARCHIVE);
  }
  if (AppendOnly(access)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);

  auto object =
      std::make_shared<FileObject>(fd, FileObject::Options{WantsRead(access), write, false}, std::move(path.windows));
  const HANDLE handle = backend::InsertObject(std::move(object));
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (object->IsDirectory()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (!object->CanRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < bytesToRead) {
    const ssize_t n = ::read(object->Fd(), out + total, bytesToRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (bytesRead) *bytesRead = total;
      SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) {
      // The writer of a pipe went away: Windows reports that instead of an empty read.
      if (total == 0 && object->WindowsPath().empty()) {
        struct stat st {};
        if (::fstat(object->Fd(), &st) == 0 && S_ISFIFO(st.st_mode)) {
          SetLastError(ERROR_BROKEN_PIPE);
          return FALSE;
        }
      }
      break;
    }
    total += static_cast<DWORD>(n);
    // A pipe returns what it has; a file reads until the request is met or the file ends.
    if (object->WindowsPath().empty()) break;
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->CanWrite() || object->IsDirectory()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < bytesToWrite) {
    const ssize_t n = ::write(object->Fd(), in + total, bytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (bytesWritten) *bytesWritten = total;
      SetLastError(errno == EPIPE ? ERROR_BROKEN_PIPE : errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (!object->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fdatasync(object->Fd()) != 0 && errno != EINVAL) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (!fileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st {};
  if (::fstat(object->Fd(), &st) != 0) {
    SetLastError(backend::FileErrorFromErrno(errno));
    return FALSE;
  }
  fileSize->QuadPart = object->IsDirectory() ? 0 : st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  const DWORD low = static_cast<DWORD>(size.QuadPart);
  // Callers tell a real 0xFFFFFFFF from a failure by the last error.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD method) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const off_t current = ::lseek(object->Fd(), 0, SEEK_CUR);
  off_t base = 0;
  if (method == FILE_CURRENT) {
    base = current;
  } else if (method == FILE_END) {
    struct stat st {};
    if (::fstat(object->Fd(), &st) != 0) {
      SetLastError(backend::FileErrorFromErrno(errno));
      return FALSE;
    }
    base = st.st_size;
  }
  const long long target = static_cast<long long>(base) + distance.QuadPart;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  if (::lseek(object->Fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(backend::FileErrorFromErrno(errno));
    return FALSE;
  }
  if (newPointer) newPointer->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  LARGE_INTEGER move{};
  if (distanceHigh) {
    move.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                          static_cast<DWORD>(distance));
  } else {
    move.QuadPart = distance;
  }
  LARGE_INTEGER result{};
  if (!SetFilePointerEx(file, move, &result, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(result.QuadPart >> 32);
  const DWORD low = static_cast<DWORD>(result.QuadPart);
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL SetEndOfFile(HANDLE file) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (!object->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const off_t here = ::lseek(object->Fd(), 0, SEEK_CUR);
  if (here < 0 || ::ftruncate(object->Fd(), here) != 0) {
    SetLastError(backend::FileErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  struct statx sx {};
  if (::statx(object->Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    SetLastError(backend::FileErrorFromErrno(errno));
    return FALSE;
  }
  auto convert = [](const struct statx_timestamp& t) {
    return backend::ToFileTime(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
  };
  if (creation) *creation = convert((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  if (lastAccess) *lastAccess = convert(sx.stx_atime);
  if (lastWrite) *lastWrite = convert(sx.stx_mtime);
  return TRUE;
}

}  // namespace win
