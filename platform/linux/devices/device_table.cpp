// Opening "\\.\<name>" devices and DeviceIoControl on them.
#include <string>

#include "platform/device_io.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/devices/device_object.h"
#include "platform/linux/services/driver_device.h"

namespace win {
namespace backend {
namespace {

// Every family of devices the machine has; a new family adds its opener here.
constexpr DeviceOpener kOpeners[] = {OpenDriverDevice, OpenDiskDevice, OpenScsiPortDevice, OpenNetworkCardDevice};

}  // namespace

bool IsDevicePath(LPCWSTR path) {
  return path && path[0] == u'\\' && path[1] == u'\\' && path[2] == u'.' && path[3] == u'\\';
}

HANDLE OpenDevice(LPCWSTR path, DWORD access, DWORD disposition) {
  if (disposition != OPEN_EXISTING) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view name(path + 4);
  for (DeviceOpener open : kOpeners) {
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (auto device = open(name, access, error)) {
      SetLastError(ERROR_SUCCESS);
      return InsertObject(std::move(device));
    }
    if (error != ERROR_FILE_NOT_FOUND) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

}  // namespace backend

BOOL DeviceIoControl(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
                     OVERLAPPED* overlapped) {
  auto device = backend::LookupObjectAs<backend::DeviceObject>(handle);
  if (!device) return FALSE;
  if (overlapped || (inSize && !in) || (outSize && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD returned = 0;
  const DWORD error =
      device->Control(code, static_cast<const BYTE*>(in), inSize, static_cast<BYTE*>(out), outSize, returned);
  if (bytesReturned) *bytesReturned = returned;
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace win
