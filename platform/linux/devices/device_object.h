#pragma once
// Devices of the machine ("\\.\<name>"): what CreateFileW opens for such a name and what
// DeviceIoControl asks. Each family of devices provides an opener; device_table.cpp lists them.
#include <memory>
#include <string_view>

#include "platform/linux/core/kernel_object.h"
#include "platform/types.h"

namespace win::backend {

class DeviceObject : public KernelObject {
 public:
  explicit DeviceObject(DWORD access) : access_(access) {}
  DWORD Access() const { return access_; }
  // Returns a Win32 error code; `returned` is what DeviceIoControl reports as written.
  virtual DWORD Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) = 0;

 private:
  DWORD access_;
};

// An opener returns the device for `name` (the part after "\\.\"), or null with `error` set
// (ERROR_FILE_NOT_FOUND when the name is not of its family).
using DeviceOpener = std::shared_ptr<DeviceObject> (*)(std::u16string_view name, DWORD access, DWORD& error);

std::shared_ptr<DeviceObject> OpenDiskDevice(std::u16string_view name, DWORD access, DWORD& error);
std::shared_ptr<DeviceObject> OpenScsiPortDevice(std::u16string_view name, DWORD access, DWORD& error);
std::shared_ptr<DeviceObject> OpenNetworkCardDevice(std::u16string_view name, DWORD access, DWORD& error);

bool IsDevicePath(LPCWSTR path);
// CreateFileW for a device path; sets the last error.
HANDLE OpenDevice(LPCWSTR path, DWORD access, DWORD disposition);

}  // namespace win::backend
