#include "config/product_pid.h"

#include "platform/registry.h"

std::u16string ReadProductPid(const std::u16string& keyPath, bool perUser) {
  win::WCHAR value[win::MAX_PATH] = {};
  win::DWORD bytes = sizeof(value) - sizeof(win::WCHAR);  // room kept for a terminator
  win::DWORD type = 0;
  if (perUser) {
    if (win::SHGetValueW(win::HKEY_CURRENT_USER, keyPath.c_str(), u"PID", &type, value, &bytes) != win::ERROR_SUCCESS)
      return {};
  } else {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, win::KEY_READ | win::KEY_WOW64_32KEY, &key) !=
        win::ERROR_SUCCESS) {
      return {};
    }
    const win::LSTATUS status =
        win::RegQueryValueExW(key, u"PID", nullptr, &type, reinterpret_cast<win::BYTE*>(value), &bytes);
    win::RegCloseKey(key);
    if (status != win::ERROR_SUCCESS) return {};
  }
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ) return {};
  value[bytes / sizeof(win::WCHAR)] = u'\0';
  return value;
}
