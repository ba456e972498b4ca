// Moving and copying files and folders, and temporary file names.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/core/errors.h"
#include "platform/linux/core/scoped_fd.h"
#include "platform/linux/files/file_attributes.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/file_object.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/in_use.h"
#include "platform/linux/files/reboot_ops.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win {
namespace {

using backend::ScopedFd;

using backend::Fail;

int OpenForCheck(const std::filesystem::path& host) {
  return ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

// rename(2) without replacing; the caller has settled whether a target may be replaced.
DWORD HostRename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  const int rc = replace ? ::rename(from.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc == 0) return ERROR_SUCCESS;
  switch (errno) {
    case EEXIST:
    case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;    // the source was there: the target's folder is not
    case EINVAL: return ERROR_SHARING_VIOLATION;  // a folder into itself
    default: return backend::FileErrorFromErrno(errno);
  }
}

// Renames a file, checking that no handle keeps it from being renamed.
DWORD RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  ScopedFd fd(OpenForCheck(from));
  if (fd.get() < 0) return HostRename(from, to, replace);
  return backend::RunIfNotInUse(fd.get(), backend::InUseOp::Rename, [&] { return HostRename(from, to, replace); });
}

DWORD MoveOnVolume(const backend::MachinePath& from, const backend::MachinePath& to, bool sourceIsFolder, DWORD flags) {
  if (sourceIsFolder) {
    if (DWORD error = backend::FolderHasNoOpenFiles(from.host)) return error;
  }
  struct stat target {};
  if (::stat(to.host.c_str(), &target) != 0) {
    return sourceIsFolder ? HostRename(from.host, to.host, false) : RenameFile(from.host, to.host, false);
  }
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return ERROR_ALREADY_EXISTS;
  if (sourceIsFolder || S_ISDIR(target.st_mode)) return ERROR_ACCESS_DENIED;
  ScopedFd targetFd(OpenForCheck(to.host));
  if (targetFd.get() < 0) return RenameFile(from.host, to.host, true);
  if (backend::AttributesOf(targetFd.get(), false) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  ScopedFd sourceFd(OpenForCheck(from.host));
  if (sourceFd.get() < 0) {
    return backend::RunIfNotInUse(targetFd.get(), backend::InUseOp::Delete,
                                  [&] { return HostRename(from.host, to.host, true); });
  }
  return backend::RunIfNeitherInUse(targetFd.get(), sourceFd.get(),
                                    [&] { return HostRename(from.host, to.host, true); });
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
    return backend::ScheduleAtReboot(existingFileName, newFileName, flags & MOVEFILE_REPLACE_EXISTING);
  }
  if (!newFileName) return Fail(ERROR_INVALID_PARAMETER);
  backend::MachinePath from, to;
  if (DWORD error = backend::ResolveMachinePath(existingFileName, from)) return Fail(error);
  if (DWORD error = backend::ResolveMachinePath(newFileName, to)) return Fail(error);
  struct stat source {};
  if (::lstat(from.host.c_str(), &source) != 0) return backend::FailFromErrno(errno, from.host);
  const bool folder = S_ISDIR(source.st_mode);
  if (from.windows.size() == 3) return Fail(ERROR_ACCESS_DENIED);  // a drive's root

  if (from.host == to.host) {
    if (from.windows == to.windows) return TRUE;
    // Only the case differs: give the last component the new spelling.
    const std::u16string newName = to.windows.substr(to.windows.rfind(u'\\') + 1);
    const auto target = from.host.parent_path() / text::Utf16ToUtf8(newName);
    if (target == from.host) return TRUE;
    const DWORD error = folder ? HostRename(from.host, target, false) : RenameFile(from.host, target, false);
    return error ? Fail(error) : TRUE;
  }

  if (text::OrdinalUpper(from.windows[0]) != text::OrdinalUpper(to.windows[0])) {
    if (folder || !(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!CopyFileW(from.windows.c_str(), to.windows.c_str(), !(flags & MOVEFILE_REPLACE_EXISTING))) {
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Documented: a source that cannot be deleted after the copy stays, and the move succeeds.
    DeleteFileW(from.windows.c_str());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const DWORD error = MoveOnVolume(from, to, folder, flags);
  return error ? Fail(error) : TRUE;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  backend::MachinePath to;
  if (!newFileName) return Fail(ERROR_PATH_NOT_FOUND);
  UniqueHandle in(CreateFileW(existingFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!in) return FALSE;
  auto source = backend::LookupObjectAs<backend::FileObject>(in.get());
  struct stat sourceStat {};
  if (!source || ::fstat(source->Fd(), &sourceStat) != 0) return Fail(ERROR_ACCESS_DENIED);
  const DWORD attributes = backend::AttributesOf(source->Fd(), false) & backend::StoredAttributeMask();

  if (DWORD error = backend::ResolveMachinePath(newFileName, to)) return Fail(error);
  struct stat targetStat {};
  if (::stat(to.host.c_str(), &targetStat) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(targetStat.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (backend::AttributesOf(to.host, false) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) {
      return Fail(ERROR_ACCESS_DENIED);
    }
  }
  // Written without the read-only bit so that a failed copy can be removed again.
  UniqueHandle out(CreateFileW(to.windows.c_str(), GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                               attributes & ~FILE_ATTRIBUTE_READONLY, nullptr));
  if (!out) return FALSE;
  auto target = backend::LookupObjectAs<backend::FileObject>(out.get());
  std::vector<char> buffer(1 << 16);
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  if (error == ERROR_SUCCESS) {
    ::fchmod(target->Fd(), sourceStat.st_mode & 07777);
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::futimens(target->Fd(), times);
    if (attributes != (attributes & ~FILE_ATTRIBUTE_READONLY)) backend::StoreAttributes(target->Fd(), attributes);
    return TRUE;
  }
  out.reset();
  DeleteFileW(to.windows.c_str());
  return Fail(error);
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string folder(pathName);
  if (folder.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  std::u16string prefix = prefixString ? std::u16string(prefixString) : u"";
  if (prefix.size() > 3) prefix.resize(3);
  auto nameFor = [&](UINT number) {
    char16_t digits[8];
    char ascii[8];
    std::snprintf(ascii, sizeof ascii, "%04X", number & 0xFFFF);
    for (int i = 0; i < 5; ++i) digits[i] = static_cast<char16_t>(ascii[i]);
    return folder + prefix + digits + u".tmp";
  };
  auto store = [&](const std::u16string& name) {
    std::copy(name.begin(), name.end(), tempFileName);
    tempFileName[name.size()] = 0;
  };
  if (unique != 0) {
    store(nameFor(unique));
    return unique;
  }
  backend::MachinePath dir;
  struct stat st {};
  if (backend::ResolveMachinePath(folder.empty() ? u"." : folder, dir) != ERROR_SUCCESS ||
      ::stat(dir.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Start somewhere that changes with time, as Windows does, and walk until a name is free.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
  UINT start = static_cast<UINT>(ticks) & 0xFFFF;
  if (start == 0) start = 1;
  UINT number = start;
  do {
    const std::u16string name = nameFor(number);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      store(name);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_SHARING_VIOLATION) {
      return 0;
    }
    number = number == 0xFFFF ? 1 : number + 1;
  } while (number != start);
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace win
