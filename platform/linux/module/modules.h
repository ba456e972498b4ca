#pragma once
// The backend's view of loaded modules.
#include <filesystem>
#include <optional>

#include "platform/module.h"

namespace win::backend {

// The host file behind a module: the running executable for GetModuleHandleW(nullptr), the
// library or data file otherwise; nullopt for built-in system libraries and unknown modules.
std::optional<std::filesystem::path> ModuleHostPath(HMODULE module);

}  // namespace win::backend
