#pragma once
#include "platform/types.h"

namespace win {

// The calling thread's last error, as kernel32 keeps it.
DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win
