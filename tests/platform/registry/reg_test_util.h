#pragma once
// Small helpers for registry tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace regtest {

inline std::vector<win::BYTE> Utf16Bytes(std::u16string_view s, bool terminator) {
  std::vector<win::BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<win::BYTE>(c & 0xFF));
    out.push_back(static_cast<win::BYTE>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

// Owns an HKEY.
class Key {
 public:
  Key() = default;
  explicit Key(win::HKEY h) : h_(h) {}
  ~Key() {
    if (h_) win::RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  win::HKEY* out() { return &h_; }
  win::HKEY get() const { return h_; }

 private:
  win::HKEY h_ = nullptr;
};

inline win::LSTATUS Create(win::HKEY root, const char16_t* path, Key& key, win::REGSAM sam = win::KEY_ALL_ACCESS) {
  return win::RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, key.out(), nullptr);
}

inline win::LSTATUS SetString(win::HKEY key, const char16_t* name, std::u16string_view value) {
  const auto bytes = Utf16Bytes(value, true);
  return win::RegSetValueExW(key, name, 0, win::REG_SZ, bytes.data(), static_cast<win::DWORD>(bytes.size()));
}

inline win::LSTATUS SetDword(win::HKEY key, const char16_t* name, win::DWORD value) {
  return win::RegSetValueExW(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), 4);
}

// The raw bytes of a value, or an empty optional-like result with the error in `status`.
inline std::vector<win::BYTE> Raw(win::HKEY key, const char16_t* name, win::DWORD* type, win::LSTATUS* status) {
  win::DWORD size = 0;
  *status = win::RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (*status != win::ERROR_SUCCESS) return {};
  std::vector<win::BYTE> data(size);
  *status = win::RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
  data.resize(size);
  return data;
}

inline std::vector<std::u16string> SubKeys(win::HKEY key) {
  std::vector<std::u16string> out;
  for (win::DWORD i = 0;; ++i) {
    char16_t name[256];
    win::DWORD chars = 256;
    if (win::RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
    out.emplace_back(name, chars);
  }
  return out;
}

inline std::vector<std::u16string> ValueNames(win::HKEY key) {
  std::vector<std::u16string> out;
  for (win::DWORD i = 0;; ++i) {
    char16_t name[1024];
    win::DWORD chars = 1024;
    if (win::RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
    out.emplace_back(name, chars);
  }
  return out;
}

inline bool Exists(win::HKEY root, const char16_t* path, win::REGSAM view = 0) {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | view, &key) != win::ERROR_SUCCESS) return false;
  win::RegCloseKey(key);
  return true;
}

}  // namespace regtest
