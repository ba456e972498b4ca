#pragma once
// Devices of running drivers ("\\.\Name"), one family of the machine's devices.
#include <memory>
#include <string_view>

#include "platform/linux/devices/device_object.h"

namespace win::backend {

// The device a running driver exposes under `name`; null with ERROR_FILE_NOT_FOUND when none does.
std::shared_ptr<DeviceObject> OpenDriverDevice(std::u16string_view name, DWORD access, DWORD& error);

}  // namespace win::backend
