#include "report/product_registry.h"

#include "base/os/os_helpers.h"
#include "platform/registry.h"
#include "report/http_library.h"
#include "text/codepage.h"

namespace {

std::u16string ReadText(win::HKEY root, const char16_t* key, const char16_t* value, win::DWORD maxBytes) {
  std::u16string result;
  win::HKEY opened = nullptr;
  if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | win::KEY_WOW64_32KEY, &opened) != win::ERROR_SUCCESS) {
    return result;
  }
  std::u16string buffer(maxBytes / 2 + 1, u'\0');
  win::DWORD size = maxBytes, type = 0;
  if (win::RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer.data()), &size) ==
          win::ERROR_SUCCESS &&
      (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
    buffer.resize(size / 2);
    result = buffer.substr(0, buffer.find(u'\0'));
  }
  win::RegCloseKey(opened);
  return result;
}

}  // namespace

std::u16string ReadInstallFolder() {
  return ReadText(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe",
                  u"path", 260 * 2);
}

std::u16string ReadChannelPid() { return ReadText(win::HKEY_CURRENT_USER, u"Software\\OrvyWallPaper", u"pid", 260); }

std::u16string MainProgramVersion() {
  std::u16string folder = ReadInstallFolder();
  if (folder.empty()) return {};
  if (folder.back() != u'\\') folder += u'\\';
  std::u16string version;
  return GetFileVersionString((folder + u"orvywp.exe").c_str(), version) ? version : std::u16string();
}

std::u16string OwnVersion() {
  win::WCHAR path[win::MAX_PATH] = {};
  win::GetModuleFileNameW(nullptr, path, win::MAX_PATH);
  std::u16string version;
  return GetFileVersionString(path, version) ? version : std::u16string();
}

std::u16string PercentEncodeValue(std::u16string_view value) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (unsigned char c : text::Utf16ToUtf8(value)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
