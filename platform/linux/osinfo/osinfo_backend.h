#pragma once
// Shared inside the backend: the machine's description and what follows from it for this process.
#include "platform/linux/machine/machine.h"
#include "platform/osinfo.h"

namespace win::backend {

// machine.json of the current machine, or the defaults when there is none.
const MachineConfig& CurrentMachineConfig();

// Every program of the machine is a 32-bit one, so it runs under WOW64 exactly on 64-bit Windows.
bool ProcessRunsUnderWow64();

// The real version (what RtlGetVersion reports) into a record of either size.
void FillRealVersion(OSVERSIONINFOW* info);

// Whether `process` names a process of this machine that version and bitness queries accept.
bool IsMachineProcessHandle(HANDLE process);

// Whether the process token holds the privilege (by its LUID low part) and has it enabled.
bool IsPrivilegeEnabled(DWORD luid);

}  // namespace win::backend
