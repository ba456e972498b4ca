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

// True when the layer started this program (its parent's word about the program is trusted).
bool StartedThroughLayer();

// What a launcher tells the program it starts, in its environment.
inline constexpr const char* kProgramPathEnvVar = "ORVY_PROGRAM_PATH";
inline constexpr const char* kCommandLineEnvVar = "ORVY_COMMAND_LINE";
inline constexpr const char* kShowCommandEnvVar = "ORVY_SHOW_COMMAND";
inline constexpr const char* kImageFdEnvVar = "ORVY_IMAGE_FD";

}  // namespace win::backend
