#pragma once
// What the machine knows about a process beyond Linux: its Windows image path, the process that
// started it (kept after that one ends, as Windows keeps it) and an exit code set by
// TerminateProcess. One file per process under <run>/procs, written by the launcher; the
// process's start time in the file tells a record from one left by an earlier holder of its id.
#include <optional>
#include <string>

#include "platform/types.h"

namespace win::backend {

struct ProcessRecord {
  unsigned long long startTime = 0;  // /proc/<pid>/stat field 22
  DWORD parentPid = 0;
  std::u16string image;           // Windows path
  std::optional<DWORD> exitCode;  // set by TerminateProcess
};

// The process's start time, or nullopt when it does not run (zombies count as not running).
std::optional<unsigned long long> ProcessStartTime(DWORD pid, bool* zombie = nullptr);

std::optional<ProcessRecord> ReadProcessRecord(DWORD pid);
bool WriteProcessRecord(DWORD pid, const ProcessRecord& record);

}  // namespace win::backend
