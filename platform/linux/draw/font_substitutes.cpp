#include "platform/linux/draw/font_substitutes.h"

#include <vector>

#include "platform/registry.h"

namespace win::backend {
namespace {

constexpr const char16_t* kKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

}  // namespace

// Font mapping is the system's, so it reads the native view whatever the program's bitness.
std::vector<FontSubstitute> ReadFontSubstitutes() {
  std::vector<FontSubstitute> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return out;
  DWORD maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData, nullptr,
                       nullptr) == ERROR_SUCCESS) {
    std::vector<WCHAR> name(maxName + 1);
    std::vector<WCHAR> data(maxData / sizeof(WCHAR) + 1);
    for (DWORD i = 0;; ++i) {
      DWORD nameChars = static_cast<DWORD>(name.size());
      DWORD dataSize = maxData;
      DWORD type = 0;
      const LSTATUS st = RegEnumValueW(key, i, name.data(), &nameChars, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data.data()), &dataSize);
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

bool WriteFontSubstitutes(const std::vector<FontSubstitute>& substitutes) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_WOW64_64KEY,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (const FontSubstitute& s : substitutes) {
    const DWORD bytes = static_cast<DWORD>((s.target.size() + 1) * sizeof(WCHAR));
    ok &= RegSetValueExW(key, s.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(s.target.c_str()), bytes) ==
          ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return ok;
}

std::vector<FontSubstitute> StandardFontSubstitutes() {
  const std::u16string cjk = u"WenQuanYi Zen Hei";
  return {{u"微软雅黑", cjk}, {u"Microsoft YaHei", cjk}, {u"Microsoft YaHei UI", cjk}, {u"宋体", cjk},
          {u"SimSun", cjk},   {u"新細明體", cjk},        {u"PMingLiU", cjk},           {u"Tahoma", u"DejaVu Sans"}};
}

}  // namespace win::backend
