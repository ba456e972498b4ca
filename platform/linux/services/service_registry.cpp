#include "platform/linux/services/service_registry.h"

#include "platform/linux/services/service_state.h"
#include "platform/registry.h"

namespace win::backend {
namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;

bool KnownType(DWORD type) {
  const DWORD base = type & ~0x100u;  // SERVICE_INTERACTIVE_PROCESS
  return base == 0x1 || base == 0x2 || base == 0x10 || base == 0x20;
}

class Key {
 public:
  Key(const std::u16string& name, REGSAM access) {
    const std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
    status_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | kView, &key_);
  }
  ~Key() {
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool ok() const { return status_ == ERROR_SUCCESS; }
  LSTATUS status() const { return status_; }
  HKEY get() const { return key_; }

  std::optional<DWORD> Dword(const char16_t* value) const {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
      return std::nullopt;
    return data;
  }
  std::u16string String(const char16_t* value) const {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size < 2)
      return {};
    std::u16string text(size / 2, u'\0');
    if (RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
      return {};
    text.resize(size / 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_;
};

DWORD SetString(HKEY key, const char16_t* name, DWORD type, const std::u16string& value) {
  return static_cast<DWORD>(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                           static_cast<DWORD>((value.size() + 1) * 2)));
}

DWORD SetDword(HKEY key, const char16_t* name, DWORD value) {
  return static_cast<DWORD>(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
}

bool IEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool StartsWithI(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && IEquals(text.substr(0, prefix.size()), prefix);
}

void DeleteKey(const std::u16string& name) {
  const std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), kView, 0);
}

}  // namespace

std::optional<ServiceConfig> ReadServiceConfig(const std::u16string& name) {
  Key key(name, KEY_READ);
  if (!key.ok()) return std::nullopt;
  auto type = key.Dword(u"Type");
  if (!type || !KnownType(*type)) return std::nullopt;
  ServiceConfig config;
  config.name = name;
  config.type = *type;
  config.start = key.Dword(u"Start").value_or(3);
  config.errorControl = key.Dword(u"ErrorControl").value_or(1);
  config.imagePath = key.String(u"ImagePath");
  config.displayName = key.String(u"DisplayName");
  config.deleteFlag = key.Dword(u"DeleteFlag").value_or(0) != 0;
  // The key's own spelling of the name.
  for (const auto& listed : ListServices())
    if (IEquals(listed, name)) config.name = listed;
  return config;
}

std::vector<std::u16string> ListServices() {
  std::vector<std::u16string> names;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ | kView, &root) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  RegCloseKey(root);
  return names;
}

DWORD WriteServiceConfig(const ServiceConfig& config) {
  const std::u16string path = std::u16string(kServicesKey) + u"\\" + config.name;
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  DWORD result = SetDword(key, u"Type", config.type);
  if (!result) result = SetDword(key, u"Start", config.start);
  if (!result) result = SetDword(key, u"ErrorControl", config.errorControl);
  if (!result) result = SetString(key, u"ImagePath", REG_EXPAND_SZ, config.imagePath);
  if (!result && !config.displayName.empty()) result = SetString(key, u"DisplayName", REG_SZ, config.displayName);
  if (!result && (config.type & 0x30)) result = SetString(key, u"ObjectName", REG_SZ, u"LocalSystem");
  RegCloseKey(key);
  return result;
}

DWORD SetDeleteFlag(const std::u16string& name) {
  Key key(name, KEY_SET_VALUE);
  if (!key.ok()) return static_cast<DWORD>(key.status());
  return SetDword(key.get(), u"DeleteFlag", 1);
}

bool RemoveIfDeleted(const std::u16string& name) {
  bool removed = false;
  WithServiceState(name, [&](ServiceRunState& state) {
    auto config = ReadServiceConfig(name);
    if (!config || !config->deleteFlag || state.state != 1 || OpenHandles(state) != 0) return false;
    DeleteKey(config->name);
    removed = true;
    return false;
  });
  if (removed) RemoveServiceState(name);
  return removed;
}

std::vector<std::u16string> RemoveAllDeleted() {
  std::vector<std::u16string> removed;
  for (const auto& name : ListServices()) {
    auto config = ReadServiceConfig(name);
    if (!config || !config->deleteFlag) continue;
    DeleteKey(config->name);
    RemoveServiceState(name);
    removed.push_back(config->name);
  }
  return removed;
}

std::u16string ExpandSystemRoot(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    std::u16string_view rest(text.data() + i, text.size() - i);
    if (StartsWithI(rest, u"%SystemRoot%")) {
      out += u"C:\\Windows";
      i += 12;
    } else if (StartsWithI(rest, u"%windir%")) {
      out += u"C:\\Windows";
      i += 8;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::u16string DriverImagePath(const std::u16string& imagePath) {
  std::u16string path = ExpandSystemRoot(imagePath);
  if (StartsWithI(path, u"\\??\\")) return path.substr(4);
  if (StartsWithI(path, u"\\SystemRoot\\")) return u"C:\\Windows\\" + path.substr(12);
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') return path;
  return u"C:\\Windows\\" + path;
}

}  // namespace win::backend
