// Network cards as "\\.\{NetCfgInstanceId}": the NDIS statistics query for the medium and the
// hardware address.
#include <cstring>

#include "platform/device_io.h"
#include "platform/iphlpapi.h"
#include "platform/linux/devices/device_object.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/net/mac_address.h"
#include "text/codepage.h"

namespace win::backend {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

class NetworkCard : public DeviceObject {
 public:
  NetworkCard(NetworkAdapter adapter, DWORD access) : DeviceObject(access), adapter_(std::move(adapter)) {}

  DWORD Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) override {
    if (code != IOCTL_NDIS_QUERY_GLOBAL_STATS) return ERROR_INVALID_FUNCTION;
    if (inSize < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD oid = 0;
    std::memcpy(&oid, in, sizeof oid);
    switch (oid) {
      case OID_802_3_PERMANENT_ADDRESS:
      case OID_802_3_CURRENT_ADDRESS: {
        const auto mac = ParseMacAddress(adapter_.mac);
        if (!mac) return ERROR_NOT_SUPPORTED;
        return Answer(mac->data(), mac->size(), out, outSize, returned);
      }
      case OID_GEN_PHYSICAL_MEDIUM: {
        const DWORD medium =
            adapter_.type == IF_TYPE_IEEE80211 ? NdisPhysicalMediumNative802_11 : NdisPhysicalMedium802_3;
        return Answer(&medium, sizeof medium, out, outSize, returned);
      }
      case OID_GEN_MEDIA_IN_USE: {
        // Wireless cards present themselves as Ethernet to the protocols above them, as on Windows.
        const DWORD medium = NdisMedium802_3;
        return Answer(&medium, sizeof medium, out, outSize, returned);
      }
      default: return ERROR_NOT_SUPPORTED;
    }
  }

 private:
  static DWORD Answer(const void* data, size_t size, BYTE* out, DWORD outSize, DWORD& returned) {
    if (outSize < size) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out, data, size);
    returned = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
  }

  NetworkAdapter adapter_;
};

}  // namespace

std::shared_ptr<DeviceObject> OpenNetworkCardDevice(std::u16string_view name, DWORD access, DWORD& error) {
  const Machine* machine = Machine::Current();
  if (!machine || name.empty() || name.front() != u'{') return nullptr;
  const std::string narrow = text::Utf16ToUtf8(name);
  for (const auto& adapter : machine->Config().adapters) {
    if (SameIgnoringCase(adapter.guid, narrow)) {
      error = ERROR_SUCCESS;
      return std::make_shared<NetworkCard>(adapter, access);
    }
  }
  return nullptr;
}

}  // namespace win::backend
