#pragma once
// A caller's Windows path checked as Windows checks it, with the host file behind it.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace win::backend {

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
