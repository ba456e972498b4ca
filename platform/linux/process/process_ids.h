#pragma once
// Process identities behind handles, and who started whom.
#include <optional>

#include "platform/handle.h"
#include "platform/types.h"

namespace win::backend {

// The process id behind a process handle (GetCurrentProcess() included), or nullopt with
// ERROR_INVALID_HANDLE. `access` receives the rights the handle was opened with.
std::optional<DWORD> ProcessIdOfHandle(HANDLE process, DWORD* access = nullptr);

// The id of the process that started `pid`. As on Windows this stays the creator's id after the
// creator has ended (Linux would re-parent the process); nullopt when `pid` does not run.
std::optional<DWORD> ParentProcessIdOf(DWORD pid);

}  // namespace win::backend
