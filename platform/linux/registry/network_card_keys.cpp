// The registry side of the machine's network cards, as Windows keeps it:
//   HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards\<n>  ServiceName, Description
//   HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E972-...}\<nnnn>   NetCfgInstanceId,
//       DriverDesc, BusType, Ndi\Interfaces LowerRange
#include <cstdio>
#include <string>
#include <vector>

#include "platform/iphlpapi.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/registry.h"
#include "text/codepage.h"

namespace win::backend::reg {
namespace {

LONG SetText(Store& store, KeyId key, std::u16string_view name, const std::string& value) {
  const std::u16string wide = text::Utf8ToUtf16(value);
  return store.SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        (wide.size() + 1) * sizeof(char16_t));
}

LONG MakeKey(Store& store, KeyId root, std::vector<std::u16string> path, KeyId& out) {
  bool created = false;
  return store.Create(root, path, false, out, created);
}

}  // namespace

LONG WriteNetworkCardKeys(Store& store, const MachineConfig& config) {
  const KeyId hklm = store.MachineHive();
  std::vector<std::vector<std::u16string>> cardRoots{
      {u"SOFTWARE", u"Microsoft", u"Windows NT", u"CurrentVersion", u"NetworkCards"}};
  // 32-bit programs on 64-bit Windows read their own copy of the list.
  if (config.is64Bit) {
    cardRoots.push_back({u"SOFTWARE", u"WOW6432Node", u"Microsoft", u"Windows NT", u"CurrentVersion", u"NetworkCards"});
  }
  const std::vector<std::u16string> classRoot{u"SYSTEM", u"CurrentControlSet", u"Control", u"Class",
                                              u"{4D36E972-E325-11CE-BFC1-08002BE10318}"};
  KeyId key = kNoKey;
  LONG result = MakeKey(store, hklm, classRoot, key);
  for (size_t i = 0; i < config.adapters.size() && result == ERROR_SUCCESS; ++i) {
    const NetworkAdapter& adapter = config.adapters[i];
    for (auto path : cardRoots) {
      path.push_back(text::Utf8ToUtf16(std::to_string(i + 1)));
      if (result == ERROR_SUCCESS) result = MakeKey(store, hklm, path, key);
      if (result == ERROR_SUCCESS) result = SetText(store, key, u"ServiceName", adapter.guid);
      if (result == ERROR_SUCCESS) result = SetText(store, key, u"Description", adapter.description);
    }
    char number[24];
    std::snprintf(number, sizeof number, "%04zu", i);
    auto path = classRoot;
    path.push_back(text::Utf8ToUtf16(number));
    const bool wireless = adapter.type == IF_TYPE_IEEE80211;
    if (result == ERROR_SUCCESS) result = MakeKey(store, hklm, path, key);
    if (result == ERROR_SUCCESS) result = SetText(store, key, u"NetCfgInstanceId", adapter.guid);
    if (result == ERROR_SUCCESS) result = SetText(store, key, u"DriverDesc", adapter.description);
    if (result == ERROR_SUCCESS) result = SetText(store, key, u"BusType", "5");  // PCI
    path.push_back(u"Ndi");
    path.push_back(u"Interfaces");
    if (result == ERROR_SUCCESS) result = MakeKey(store, hklm, path, key);
    if (result == ERROR_SUCCESS)
      result = SetText(store, key, u"LowerRange", wireless ? "wlan,ethernet,vwifi" : "ethernet");
  }
  return result;
}

}  // namespace win::backend::reg
