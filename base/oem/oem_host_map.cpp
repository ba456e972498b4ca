#include "base/oem/oem_host_map.h"

#include <optional>
#include <vector>

#include "base/cipher/string_cipher.h"
#include "platform/registry.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace {

constexpr char16_t kAppPathsKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe";
constexpr win::REGSAM kAccess = win::KEY_READ | win::KEY_WOW64_32KEY;
constexpr win::DWORD kMaxFlagChars = 260;
constexpr win::DWORD kMaxNameChars = 4096;
constexpr win::DWORD kMaxDataBytes = 8192;

class RegKey {
 public:
  RegKey(win::HKEY root, const char16_t* path) {
    if (win::RegOpenKeyExW(root, path, 0, kAccess, &key_) != win::ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegKey() {
    if (key_) win::RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  win::HKEY get() const { return key_; }

 private:
  win::HKEY key_ = nullptr;
};

bool IsText(win::DWORD type) { return type == win::REG_SZ || type == win::REG_EXPAND_SZ; }

// The text of a string value, or nothing when the data is not whole UTF-16 ending in a NUL.
std::optional<std::u16string> TerminatedText(const std::uint8_t* data, win::DWORD bytes) {
  if (bytes < 2 || bytes % 2 != 0) return std::nullopt;
  std::u16string text(bytes / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  if (text.back() != u'\0') return std::nullopt;
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

void OemHostMap::Init(std::u16string_view code) {
  code_ = code;
  listPath_.clear();
  enabled_ = false;
  hosts_.clear();
  if (code_ != u"orvywp") return;
  listPath_ = std::u16string(kAppPathsKey) + u"\\oemconfig";

  {
    RegKey appPaths(win::HKEY_LOCAL_MACHINE, kAppPathsKey);
    if (!appPaths.get()) return;
    std::uint8_t flag[(kMaxFlagChars + 1) * 2] = {};
    win::DWORD type = 0, size = kMaxFlagChars * 2;
    if (win::RegQueryValueExW(appPaths.get(), u"oem_f", nullptr, &type, flag, &size) != win::ERROR_SUCCESS ||
        !IsText(type))
      return;
    std::u16string value(size / 2, u'\0');
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char16_t>(flag[2 * i] | (flag[2 * i + 1] << 8));
    value = value.substr(0, value.find(u'\0'));
    enabled_ = text::EqualsNoCase(value, u"1");
  }
  if (!enabled_) return;

  RegKey list(win::HKEY_LOCAL_MACHINE, listPath_.c_str());
  if (list.get()) hosts_ = ReadHostList(list.get());
}

std::map<std::u16string, std::u16string> OemHostMap::ReadHostList(win::HKEY list) {
  std::map<std::u16string, std::u16string> hosts;
  std::vector<char16_t> name(kMaxNameChars + 1);
  std::vector<std::uint8_t> data(kMaxDataBytes);
  const std::u16string key = text::Utf8ToUtf16(kOemKey);
  for (win::DWORD index = 0;; ++index) {
    win::DWORD nameChars = kMaxNameChars + 1, type = 0, bytes = kMaxDataBytes;
    const win::LSTATUS status =
        win::RegEnumValueW(list, index, name.data(), &nameChars, nullptr, &type, data.data(), &bytes);
    if (status == win::ERROR_MORE_DATA) continue;  // too long for an entry: skip it
    // Anything else ends the list: no more items, or the key went away (which answers the
    // same at every index).
    if (status != win::ERROR_SUCCESS) break;
    if (!IsText(type)) continue;
    const auto text = TerminatedText(data.data(), bytes);
    if (!text) continue;
    std::u16string plainName = DecryptStringW(std::u16string_view(name.data(), nameChars), key);
    std::u16string host = DecryptStringW(*text, key);
    if (!plainName.empty() && !host.empty()) hosts[std::move(plainName)] = std::move(host);
  }
  return hosts;
}

std::u16string OemHostMap::Rewrite(std::u16string_view name, std::u16string_view url) const {
  std::u16string result(url);
  if (!enabled_) return result;
  auto mapped = hosts_.find(std::u16string(name));
  if (mapped == hosts_.end()) return result;
  const size_t scheme = url.find(u"://");
  if (scheme == std::u16string_view::npos || scheme == 0) return result;
  std::u16string_view host = url.substr(scheme + 3);
  host = host.substr(0, host.find(u'/'));
  host = host.substr(0, host.find(u':'));
  // An empty host would match everywhere.
  if (host.empty()) return result;
  const std::u16string from(host);
  for (size_t at = result.find(from); at != std::u16string::npos; at = result.find(from, at + mapped->second.size())) {
    result.replace(at, from.size(), mapped->second);
  }
  return result;
}
