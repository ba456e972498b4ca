#include "platform/linux/files/in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/files/file_errors.h"

namespace win::backend {
namespace {

// One lock byte per fact, far beyond any real file size.
constexpr off_t kLockBase = 0x7fffffff00000000LL;
enum LockByte : off_t {
  kHasRead = 0,
  kHasWrite = 1,
  kHasDelete = 2,
  kDeniesRead = 3,
  kDeniesWrite = 4,
  kDeniesDelete = 5,
  kImage = 6,
  kLockBytes = 7,
};

// True when another open file description holds a lock on one of `count` bytes from `first`.
bool Held(int fd, off_t first, off_t count = 1) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kLockBase + first;
  probe.l_len = count;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool Take(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Serialises check-and-claim on one file among all processes.
class FileGate {
 public:
  explicit FileGate(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileGate() { ::flock(fd_, LOCK_UN); }
  FileGate(const FileGate&) = delete;
  FileGate& operator=(const FileGate&) = delete;

 private:
  int fd_;
};

struct Rights {
  bool read, write, del;
};

Rights AccessRights(DWORD access) {
  const bool all = access & GENERIC_ALL;
  return {all || (access & (GENERIC_READ | FILE_READ_DATA | FILE_EXECUTE | GENERIC_EXECUTE)) != 0,
          all || (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0, all || (access & DELETE) != 0};
}

}  // namespace

DWORD ClaimShareAccess(int fd, DWORD access, DWORD share) {
  const Rights want = AccessRights(access);
  if (!want.read && !want.write && !want.del) return ERROR_SUCCESS;
  const bool shareRead = share & FILE_SHARE_READ, shareWrite = share & FILE_SHARE_WRITE,
             shareDelete = share & FILE_SHARE_DELETE;
  FileGate gate(fd);
  if ((want.read && Held(fd, kDeniesRead)) || (want.write && (Held(fd, kDeniesWrite) || Held(fd, kImage))) ||
      (want.del && Held(fd, kDeniesDelete)) || (!shareRead && (Held(fd, kHasRead) || Held(fd, kImage))) ||
      (!shareWrite && Held(fd, kHasWrite)) || (!shareDelete && Held(fd, kHasDelete))) {
    return ERROR_SHARING_VIOLATION;
  }
  const bool ok = (!want.read || Take(fd, kHasRead)) && (!want.write || Take(fd, kHasWrite)) &&
                  (!want.del || Take(fd, kHasDelete)) && (shareRead || Take(fd, kDeniesRead)) &&
                  (shareWrite || Take(fd, kDeniesWrite)) && (shareDelete || Take(fd, kDeniesDelete));
  // Locks of a failed claim go with the descriptor, which the caller closes.
  return ok ? ERROR_SUCCESS : FileErrorFromErrno(errno);
}

namespace {

static_assert(kImage == kDeniesDelete + 1, "one probe covers both bytes");

// One probe for the usual case that nothing holds the file; a second tells which did.
DWORD CheckHeld(int fd, InUseOp op) {
  if (Held(fd, kDeniesDelete, 2)) {
    if (Held(fd, kDeniesDelete)) return ERROR_SHARING_VIOLATION;
    if (op == InUseOp::Delete) return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

bool GatesBefore(int a, int b) {
  struct stat sa {
  }, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return a < b;
  return sa.st_dev != sb.st_dev ? sa.st_dev < sb.st_dev : sa.st_ino < sb.st_ino;
}

}  // namespace

DWORD RunIfNotInUse(int fd, InUseOp op, const std::function<DWORD()>& action) {
  FileGate gate(fd);
  if (DWORD error = CheckHeld(fd, op)) return error;
  return action();
}

DWORD RunIfNeitherInUse(int targetFd, int sourceFd, const std::function<DWORD()>& action) {
  const bool targetFirst = GatesBefore(targetFd, sourceFd);
  FileGate first(targetFirst ? targetFd : sourceFd);
  FileGate second(targetFirst ? sourceFd : targetFd);
  if (DWORD error = CheckHeld(targetFd, InUseOp::Delete)) return error;
  if (DWORD error = CheckHeld(sourceFd, InUseOp::Rename)) return error;
  return action();
}

DWORD FolderHasNoOpenFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    const bool held = Held(fd, 0, kLockBytes);
    ::close(fd);
    if (held) return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

DWORD MarkAsImage(int fd) { return Take(fd, kImage) ? ERROR_SUCCESS : FileErrorFromErrno(errno); }

}  // namespace win::backend
