#pragma once
// What a service is: its key under HKLM\SYSTEM\CurrentControlSet\Services.
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace win::backend {

inline constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
  std::u16string name;  // as the key spells it
  DWORD type = 0;
  DWORD start = 3;
  DWORD errorControl = 1;
  std::u16string imagePath;
  std::u16string displayName;
  bool deleteFlag = false;
};

// A key is a service only with a DWORD "Type" of a kind the manager knows (as the manager
// skips other keys when it builds its database); nullopt otherwise.
std::optional<ServiceConfig> ReadServiceConfig(const std::u16string& name);
// Names of every service, in key order.
std::vector<std::u16string> ListServices();
// ERROR_SUCCESS or the registry's error.
DWORD WriteServiceConfig(const ServiceConfig& config);
DWORD SetDeleteFlag(const std::u16string& name);
// Removes the key of a service marked for deletion once it is stopped and no handle to it is
// open in any process. Returns true when the service is gone.
bool RemoveIfDeleted(const std::u16string& name);
// Removes the keys of every service marked for deletion, whatever its state (the restart).
std::vector<std::u16string> RemoveAllDeleted();

// The Windows path of a driver's image: "\??\C:\x.sys", "\SystemRoot\x.sys",
// "System32\drivers\x.sys" (relative to C:\Windows) or a full path.
std::u16string DriverImagePath(const std::u16string& imagePath);
// %SystemRoot% and %windir% expanded.
std::u16string ExpandSystemRoot(const std::u16string& text);

}  // namespace win::backend
