#include "platform/linux/services/driver_device.h"

#include <string_view>

#include "platform/device.h"
#include "platform/error.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/services/service_state.h"
#include "platform/services.h"
#include "text/crt.h"

namespace win {
namespace backend {
namespace {

class DeviceObject : public KernelObject {
 public:
  DeviceObject(std::u16string service, unsigned long long load) : service_(std::move(service)), load_(load) {}
  const std::u16string& Service() const { return service_; }
  unsigned long long Load() const { return load_; }

 private:
  std::u16string service_;
  unsigned long long load_;
};

std::string Hex(const void* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (DWORD i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::optional<HANDLE> OpenDriverDevice(LPCWSTR fileName, DWORD disposition) {
  if (!fileName) return std::nullopt;
  const std::u16string_view path(fileName);
  if (!path.starts_with(u"\\\\.\\")) return std::nullopt;
  const std::u16string_view device = path.substr(4);
  if (device.empty() || device.find_first_of(u"\\/") != std::u16string_view::npos) return std::nullopt;
  for (const auto& service : ServicesWithState()) {
    auto state = ReadServiceState(service);
    if (!state || state->state != SERVICE_RUNNING || state->device.empty() ||
        !text::EqualsNoCase(state->device, device))
      continue;
    if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertObject(std::make_shared<DeviceObject>(service, state->loadCount));
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

}  // namespace backend

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void*, DWORD, DWORD* bytesReturned,
                     OVERLAPPED* overlapped) {
  auto object = backend::LookupObject(device);
  if (!object) return FALSE;
  auto dev = std::dynamic_pointer_cast<backend::DeviceObject>(object);
  if (!dev) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (overlapped || !bytesReturned || (inSize && !in)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  backend::WithServiceState(dev->Service(), [&](backend::ServiceRunState& state) {
    if (state.state == SERVICE_STOPPED || state.loadCount != dev->Load()) {
      error = ERROR_DEVICE_NOT_CONNECTED;
      return false;
    }
    if (state.unload != "afterRelease" || code != state.releaseIoctl) {
      error = ERROR_INVALID_FUNCTION;
      return false;
    }
    if (backend::Hex(in, inSize) != state.releaseKey) {
      error = ERROR_ACCESS_DENIED;
      return false;
    }
    state.released = true;
    state.controlsAccepted |= SERVICE_ACCEPT_STOP;
    return true;
  });
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  *bytesReturned = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
