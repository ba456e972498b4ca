#include "platform/linux/font_substitutes.h"

#include <vector>

#include "platform/registry.h"

namespace win::backend {

// Font mapping is the system's, so it reads the native view whatever the program's bitness.
std::vector<FontSubstitute> ReadFontSubstitutes() {
  std::vector<FontSubstitute> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                    KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return out;
  DWORD maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    std::vector<WCHAR> name(maxName + 1);
    std::vector<WCHAR> data(maxData / sizeof(WCHAR) + 1);
    for (DWORD i = 0;; ++i) {
      DWORD nameChars = static_cast<DWORD>(name.size());
      DWORD dataSize = maxData;
      DWORD type = 0;
      const LSTATUS st = RegEnumValueW(key, i, name.data(), &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
      if (st != ERROR_SUCCESS) break;
      if (type != REG_SZ || nameChars == 0) continue;
      std::u16string target(data.data(), dataSize / sizeof(WCHAR));
      while (!target.empty() && target.back() == u'\0') target.pop_back();
      out.push_back({std::u16string(name.data(), nameChars), std::move(target)});
    }
  }
  RegCloseKey(key);
  return out;
}

}  // namespace win::backend
