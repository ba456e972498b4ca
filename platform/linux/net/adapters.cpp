// InternetGetConnectedState and GetAdaptersInfo from the machine's description.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/iphlpapi.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/net/mac_address.h"
#include "platform/wininet.h"

namespace win {
namespace {

void CopyText(char* to, size_t capacity, const std::string& from) { std::snprintf(to, capacity, "%s", from.c_str()); }

void FillAddress(IP_ADDR_STRING& entry, const std::string& address, const char* mask) {
  entry.Next = nullptr;
  CopyText(entry.IpAddress.String, sizeof entry.IpAddress.String, address);
  CopyText(entry.IpMask.String, sizeof entry.IpMask.String, mask);
  entry.Context = 0;
}

}  // namespace

BOOL InternetGetConnectedState(DWORD* flags, DWORD) {
  const backend::Machine* machine = backend::Machine::Current();
  const bool connected = machine && machine->Config().connected;
  if (flags)
    *flags = connected ? INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED : INTERNET_CONNECTION_OFFLINE;
  return connected ? TRUE : FALSE;
}

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* sizePointer) {
  if (!sizePointer) return ERROR_INVALID_PARAMETER;
  const backend::Machine* machine = backend::Machine::Current();
  if (!machine) return ERROR_NOT_SUPPORTED;
  const auto& adapters = machine->Config().adapters;
  if (adapters.empty()) return ERROR_NO_DATA;
  const auto needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (!adapterInfo || *sizePointer < needed) {
    *sizePointer = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(adapterInfo, 0, needed);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const auto& from = adapters[i];
    IP_ADAPTER_INFO& to = adapterInfo[i];
    to.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    to.ComboIndex = to.Index = static_cast<DWORD>(i + 11);
    CopyText(to.AdapterName, sizeof to.AdapterName, from.guid);
    CopyText(to.Description, sizeof to.Description, from.description);
    if (const auto mac = backend::ParseMacAddress(from.mac)) {
      to.AddressLength = 6;
      std::memcpy(to.Address, mac->data(), 6);
    }
    to.Type = from.type;
    to.DhcpEnabled = 1;
    FillAddress(to.IpAddressList, from.ip, "255.255.255.0");
    to.CurrentIpAddress = nullptr;
    FillAddress(to.GatewayList, from.gateway, from.gateway.empty() ? "" : "255.255.255.255");
    FillAddress(to.DhcpServer, from.gateway, from.gateway.empty() ? "" : "255.255.255.255");
    FillAddress(to.PrimaryWinsServer, "", "");
    FillAddress(to.SecondaryWinsServer, "", "");
  }
  return ERROR_SUCCESS;
}

}  // namespace win
