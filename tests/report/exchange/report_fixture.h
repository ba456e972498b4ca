#pragma once
// A served machine with the product registered and Wirelo.dll bound as the process-wide HTTP
// library (its signature accepted).
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "report/http_library.h"
#include "tests/support/served_machine.h"
#include "text/codepage.h"

namespace report_test {

inline void SetText(win::HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value) {
  win::HKEY opened = nullptr;
  win::RegCreateKeyExW(root, key, 0, nullptr, 0, win::KEY_WRITE | win::KEY_WOW64_32KEY, nullptr, &opened, nullptr);
  win::RegSetValueExW(opened, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                      static_cast<win::DWORD>((value.size() + 1) * 2));
  win::RegCloseKey(opened);
}

inline void SetChannel(const std::u16string& pid) {
  SetText(win::HKEY_CURRENT_USER, u"Software\\OrvyWallPaper", u"pid", pid);
}

// Binds the machine's copy of Wirelo.dll; false when it cannot be loaded.
inline bool BindWirelo(testing_support::TempMachine& machine) {
  SetCompanySignatureCheck([](const std::u16string&) { return true; });
  const std::u16string path = u"C:\\Program Files (x86)\\Orvy\\Wirelo.dll";
  std::filesystem::create_directories(machine.Host(u"C:\\Program Files (x86)\\Orvy"));
  std::filesystem::copy_file(ORVY_BIN_DIR "/Wirelo.dll", machine.Host(path),
                             std::filesystem::copy_options::overwrite_existing);
  return LoadProcessHttpLibraryFrom(path);
}

}  // namespace report_test
