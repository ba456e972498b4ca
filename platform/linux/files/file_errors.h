#pragma once
// errno of a failed host file call as the Win32 error Windows gives in that case.
#include <filesystem>

#include "platform/types.h"

namespace win::backend {

DWORD FileErrorFromErrno(int err);
// ENOENT means ERROR_FILE_NOT_FOUND when the parent folder exists, else ERROR_PATH_NOT_FOUND.
DWORD NotFoundError(const std::filesystem::path& host);
// Sets the last error from errno (via the two above) and returns FALSE.
BOOL FailFromErrno(int err, const std::filesystem::path& host);

}  // namespace win::backend
