#pragma once
// The running program as the machine sees it.
#include <filesystem>
#include <string>

namespace win::backend {

// The program's Windows path. A program started through the layer learns it from its parent
// (ORVY_PROGRAM_PATH, trusted only when it names the running executable); else the Windows path
// of the executable when it lies inside the machine; else a stand-in "C:\<file name>" (a test
// program run from the build tree), which SetProgramWindowsPath can replace.
std::u16string ProgramWindowsPath();
void SetProgramWindowsPath(std::u16string path);
// The executable file itself (resources are read from it).
std::filesystem::path ProgramHostPath();

inline constexpr const char* kProgramPathEnvVar = "ORVY_PROGRAM_PATH";

}  // namespace win::backend
