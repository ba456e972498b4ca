#pragma once
// Backend-only settings and helpers of the registry, for tools and tests.
#include <string>
#include <vector>

#include "platform/registry.h"

namespace win::backend {

// Whether the running program counts as a 64-bit one. The product is a 32-bit program, so that
// is the default: on 64-bit Windows it sees HKLM\SOFTWARE through WOW6432Node. Tools that
// inspect the machine as it is set this to true (the native view).
void SetRegistryProgramIs64Bit(bool is64Bit);
bool RegistryProgramIs64Bit();

// The physical location a key path names in a view, e.g. "HKLM\SOFTWARE\X" in the 32-bit view
// of a 64-bit machine -> "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\X". Accepts the long and
// short root names (HKLM, HKCU, HKU, HKCR, HKCC). Empty on a bad path or a missing machine.
std::u16string RegistryPhysicalPath(const std::u16string& path, bool view64);

// Splits "HKLM\a\b" into a predefined root and the rest; false for an unknown root.
bool ParseRegistryRoot(const std::u16string& path, HKEY& root, std::u16string& rest);

}  // namespace win::backend
