// SetFileTime: the times of an open file. The host keeps no settable creation time, so that one is
// accepted and left as it is.
#include <sys/stat.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/file_object.h"

namespace win {
namespace {

// Null and the "stop updating" marker both leave a time as it is.
struct timespec ToHostTime(const FILETIME* time) {
  if (!time || (time->dwLowDateTime == 0xFFFFFFFFu && time->dwHighDateTime == 0xFFFFFFFFu)) {
    return timespec{0, UTIME_OMIT};
  }
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970
  const auto ticks = static_cast<std::int64_t>((std::uint64_t(time->dwHighDateTime) << 32) | time->dwLowDateTime);
  return timespec{static_cast<time_t>(ticks / kTicksPerSecond - kEpochDelta),
                  static_cast<long>((ticks % kTicksPerSecond) * 100)};
}

}  // namespace

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  (void)creation;
  auto object = backend::LookupObjectAs<backend::FileObject>(file);
  if (!object) return FALSE;
  // Windows wants FILE_WRITE_ATTRIBUTES, which every writing handle of this layer carries.
  if (!object->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const struct timespec times[2] = {ToHostTime(lastAccess), ToHostTime(lastWrite)};
  if (::futimens(object->Fd(), times) != 0) {
    SetLastError(backend::FileErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
