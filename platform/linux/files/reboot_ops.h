#pragma once
// File operations left for the next restart, recorded where Windows records them: the REG_MULTI_SZ
// value "PendingFileRenameOperations" under HKLM\SYSTEM\CurrentControlSet\Control\Session Manager,
// as pairs of "\??\<source>" and "\??\<target>" (an empty target deletes; a target starting
// with "!" may replace an existing file).
#include "platform/types.h"

namespace win::backend {

// MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT. Needs the machine's right to register restart
// operations (machine.json process.privileges.rebootOps), else ERROR_ACCESS_DENIED.
BOOL ScheduleAtReboot(LPCWSTR source, LPCWSTR target, bool replaceExisting);

}  // namespace win::backend
