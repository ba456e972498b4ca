#pragma once
// Windows paths of the current machine and the host paths behind them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace win::backend
