#pragma once
// The run state of one service, shared by every process of the machine: a file under
// <run>/services named after the service (lower case), read and written under an exclusive lock
// on it. The registry holds what the service is; this file holds what it is doing.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace win::backend {

struct ServiceRunState {
  DWORD state = 1;  // SERVICE_STOPPED
  DWORD controlsAccepted = 0;
  DWORD win32ExitCode = 0;
  DWORD specificExitCode = 0;
  DWORD checkPoint = 0;
  DWORD waitHint = 0;
  // An own-process service: its process and the control channel its dispatcher listens on.
  DWORD pid = 0;
  unsigned long long pidStart = 0;
  std::string channel;
  // A kernel driver: the device it exposes and what its stand-in was told.
  std::u16string device;
  std::string unload;  // "always", "never" or "afterRelease"
  DWORD releaseIoctl = 0;
  std::string releaseKey;  // hex
  bool released = false;
  unsigned long long loadCount = 0;  // tells a device handle from one of an earlier load
  // Open service handles per process: pid -> (start time, count).
  std::map<DWORD, std::pair<unsigned long long, DWORD>> holders;
};

// Runs `change` on the service's state under the lock; writes the state back when it returns
// true. Ends of processes are applied first: a service whose process has gone is stopped, the
// handles of ended processes are dropped. False when the machine has no run folder.
bool WithServiceState(const std::u16string& name, const std::function<bool(ServiceRunState&)>& change);
std::optional<ServiceRunState> ReadServiceState(const std::u16string& name);
void RemoveServiceState(const std::u16string& name);
// The names (lower case) of every service with a run state file.
std::vector<std::u16string> ServicesWithState();

// Service handles open in every process of the machine.
DWORD OpenHandles(const ServiceRunState& state);

}  // namespace win::backend
