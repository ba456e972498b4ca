#pragma once
// Windows paths of the current machine and the host paths behind them. There is one mapping with
// two doors: ResolveMachinePath for a path a caller of the API gave (checked as Windows checks
// it, failing with the error Windows gives), ToHostPath for a path the backend itself holds
// (images, folders of the machine, the current directory), which takes any path it can map.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace win::backend {

// The host path for a Windows path: "C:\Program Files\x" -> <prefix>/drive_c/Program Files/x.
// Accepts "\" and "/", the "\\?\" prefix, "." and ".." (resolved lexically, as GetFullPathName
// does) and strips trailing dots and spaces from components. Each existing component is matched
// without regard to case (exact match first); components that do not exist are kept as given.
// Relative paths are taken from the machine's current directory. Fails on an empty path, a
// path without a drive after resolution, or when there is no machine.
std::optional<std::filesystem::path> ToHostPath(std::u16string_view windowsPath);

// ToHostPath for a path FullWindowsPath has already normalised ("C:\a\b").
std::optional<std::filesystem::path> HostPathOfFullPath(std::u16string_view fullWindowsPath);

// The Windows path of a host path inside a drive folder of the machine, or nullopt.
std::optional<std::u16string> ToWindowsPath(const std::filesystem::path& hostPath);

// The normalised absolute Windows form of a path ("c:/a/./b/../c" -> "C:\a\c"), or nullopt.
std::optional<std::u16string> FullWindowsPath(std::u16string_view windowsPath);

// The process's current directory as a Windows path (initially the folder of the running
// program when it lies inside the machine, else "C:\Windows\System32").
std::u16string CurrentDirectory();
bool SetCurrentDirectoryPath(std::u16string_view windowsPath);

struct MachinePath {
  std::u16string windows;          // absolute and normalised: "C:\a\b"
  std::filesystem::path host;      // <prefix>/drive_c/a/b (existing components in their stored case)
  bool trailingSeparator = false;  // the caller wrote "C:\a\b\"
};

// ERROR_SUCCESS, or the Win32 error for a null or empty path (ERROR_PATH_NOT_FOUND), characters
// Windows refuses in names (ERROR_INVALID_NAME), a path of MAX_PATH characters or more without
// the "\\?\" prefix (ERROR_PATH_NOT_FOUND), a drive the machine lacks (ERROR_PATH_NOT_FOUND).
DWORD ResolveMachinePath(LPCWSTR path, MachinePath& out);

// Same checks on a string that need not be zero-terminated.
DWORD ResolveMachinePath(std::u16string_view path, MachinePath& out);

}  // namespace win::backend
