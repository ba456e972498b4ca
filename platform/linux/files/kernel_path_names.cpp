// Path names the machine resolves: full, long and short forms.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/error.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/host_path.h"
#include "platform/path.h"

namespace win {
namespace {

DWORD CopyOut(const std::u16string& s, LPWSTR buffer, DWORD size) {
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

// Without 8.3 names the long and the short form of an existing path are the path as given.
DWORD ExistingPathAsGiven(LPCWSTR in, LPWSTR out, DWORD size) {
  if (!in) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(in, path)) {
    SetLastError(error);
    return 0;
  }
  struct stat st {};
  if (::stat(path.host.c_str(), &st) != 0) {
    backend::FailFromErrno(errno, path.host);
    return 0;
  }
  return CopyOut(std::u16string(in), out, size);
}

}  // namespace

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength) {
  return ExistingPathAsGiven(shortPath, longPath, bufferLength);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufferLength) {
  return ExistingPathAsGiven(longPath, shortPath, bufferLength);
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  auto full = backend::FullWindowsPath(fileName);
  if (!full) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string_view given(fileName);
  const bool trailing = given.back() == u'\\' || given.back() == u'/';
  if (trailing && full->size() > 3) *full += u'\\';
  const DWORD result = CopyOut(*full, buffer, bufferLength);
  if (result == full->size() && filePart && !trailing) {
    const size_t slash = full->rfind(u'\\');
    if (slash != std::u16string::npos && slash + 1 < full->size()) *filePart = buffer + slash + 1;
  }
  return result;
}

BOOL PathIsDirectoryW(LPCWSTR pathText) {
  backend::MachinePath path;
  if (backend::ResolveMachinePath(pathText, path) != ERROR_SUCCESS) return FALSE;
  struct stat st {};
  return ::stat(path.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 16 : FALSE;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  return CopyOut(backend::CurrentDirectory(), buffer, bufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
  backend::MachinePath path;
  if (DWORD error = backend::ResolveMachinePath(pathName, path)) {
    SetLastError(error);
    return FALSE;
  }
  struct stat st {};
  if (::stat(path.host.c_str(), &st) != 0) return backend::FailFromErrno(errno, path.host);
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (!backend::SetCurrentDirectoryPath(path.windows)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
