#pragma once
// Files of Windows itself that the machine must carry for programs that read them.
#include <filesystem>
#include <string>

#include "platform/linux/machine/machine.h"

namespace win::backend {

// C:\Windows\System32\ntoskrnl.exe: a file without code whose version block (file version
// major.minor.build.0) matches machine.json, for programs that read the real Windows version
// from the kernel file. Rewritten every time, so it follows an edited machine.json.
bool WriteKernelImage(const std::filesystem::path& root, const MachineConfig& config, std::string& error);

}  // namespace win::backend
