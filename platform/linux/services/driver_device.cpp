#include "platform/linux/services/driver_device.h"

#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/error.h"
#include "platform/linux/services/service_state.h"
#include "platform/services.h"

namespace win::backend {
namespace {

// Tied to one load of the driver: after a stop and a new start the old handle is dead, as on Windows.
class DriverDevice : public DeviceObject {
 public:
  DriverDevice(DWORD access, std::u16string service, unsigned long long load)
      : DeviceObject(access), service_(std::move(service)), load_(load) {}

  DWORD Control(DWORD code, const BYTE* in, DWORD inSize, BYTE*, DWORD, DWORD& returned) override;

 private:
  std::u16string service_;
  unsigned long long load_;
};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool IEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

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

DWORD DriverDevice::Control(DWORD code, const BYTE* in, DWORD inSize, BYTE*, DWORD, DWORD& returned) {
  returned = 0;
  DWORD error = ERROR_SUCCESS;
  WithServiceState(service_, [&](ServiceRunState& state) {
    if (state.state == SERVICE_STOPPED || state.loadCount != load_) {
      error = ERROR_DEVICE_NOT_CONNECTED;
      return false;
    }
    if (state.unload != "afterRelease" || code != state.releaseIoctl) {
      error = ERROR_INVALID_FUNCTION;
      return false;
    }
    if (Hex(in, inSize) != state.releaseKey) {
      error = ERROR_ACCESS_DENIED;
      return false;
    }
    state.released = true;
    state.controlsAccepted |= SERVICE_ACCEPT_STOP;
    return true;
  });
  return error;
}

}  // namespace

std::shared_ptr<DeviceObject> OpenDriverDevice(std::u16string_view name, DWORD access, DWORD& error) {
  if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos) return nullptr;
  for (const auto& service : ServicesWithState()) {
    auto state = ReadServiceState(service);
    if (!state || state->state != SERVICE_RUNNING || state->device.empty() || !IEquals(state->device, name)) continue;
    return std::make_shared<DriverDevice>(access, service, state->loadCount);
  }
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace win::backend
