#pragma once
// The processes of the machine, as enumeration and the process queries see them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace win::backend {

struct MachineProcess {
  DWORD pid = 0;
  DWORD parentPid = 0;
  std::u16string image;  // Windows path of the program
  DWORD threads = 1;
};

struct ProcessModule {
  std::u16string path;  // Windows path
  std::uintptr_t base = 0;
  std::uintptr_t size = 0;
};

// A running process of this machine: one whose program lies inside the machine, one started
// through the layer (its record names the program), or the calling process. nullopt for other
// processes and for processes that have ended (zombies included).
std::optional<MachineProcess> DescribeMachineProcess(DWORD pid);
// True when `pid` runs but is not of this machine.
bool IsForeignProcess(DWORD pid);
// Every machine process, by increasing id.
std::vector<MachineProcess> ListMachineProcesses();
// The program first, then every file of the machine mapped executable into the process.
std::vector<ProcessModule> ListProcessModules(const MachineProcess& process);

}  // namespace win::backend
