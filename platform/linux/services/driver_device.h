#pragma once
// Devices of running drivers, as CreateFileW opens them ("\\.\Name").
#include <optional>

#include "platform/handle.h"
#include "platform/types.h"

namespace win::backend {

// nullopt when `fileName` is not a device name of this kind; else the handle, or
// INVALID_HANDLE_VALUE with the last error set (ERROR_FILE_NOT_FOUND when no running driver
// exposes the device).
std::optional<HANDLE> OpenDriverDevice(LPCWSTR fileName, DWORD disposition);

}  // namespace win::backend
