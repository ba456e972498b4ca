#include "report/machine_id/machine_id.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/os/os_version_check.h"
#include "platform/guid.h"
#include "platform/osinfo.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "report/machine_id/hardware_ids.h"
#include "text/codepage.h"

namespace machine_id {
namespace {

constexpr char16_t kMidKey[] = u"Software\\Tollan2\\Karrow";
constexpr char16_t kMid2Key[] = u"SOFTWARE\\ComTollan";

std::string Digest(const EVP_MD* md, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsRandom(std::string_view value) {
  return value.size() >= 8 && SameIgnoringCase(value.substr(0, 8), "ffffffff");
}

bool ProcessIsElevated() {
  if (COSVersionCheck::Instance().Major() < 6) return true;
  win::HANDLE token = nullptr;
  if (!win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &token)) return true;
  win::TOKEN_ELEVATION elevation{};
  win::DWORD returned = 0;
  const bool asked = win::GetTokenInformation(token, win::TokenElevation, &elevation, sizeof elevation, &returned);
  win::CloseHandle(token);
  return !asked || elevation.TokenIsElevated != 0;
}

// The stored "m2" when it is exactly 44 characters.
std::string ReadCachedMid2() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kMid2Key, 0, win::KEY_READ | win::KEY_WOW64_32KEY, &key) !=
      win::ERROR_SUCCESS) {
    return {};
  }
  char16_t data[51] = {};
  win::DWORD size = 100, type = 0;
  const bool ok = win::RegQueryValueExW(key, u"m2", nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size) ==
                      win::ERROR_SUCCESS &&
                  (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
  win::RegCloseKey(key);
  if (!ok) return {};
  const std::u16string value(data, std::char_traits<char16_t>::length(data));
  return value.size() == 44 && size >= 90 ? text::Utf16ToUtf8(value) : std::string();
}

bool StoreMid2(const std::string& value, const std::string& previous) {
  win::HKEY key = nullptr;
  if (win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, kMid2Key, 0, nullptr, 0, win::KEY_WRITE | win::KEY_WOW64_32KEY,
                           nullptr, &key, nullptr) != win::ERROR_SUCCESS) {
    return false;
  }
  auto write = [key](const char16_t* name, const std::string& text) {
    const std::u16string wide = text::Utf8ToUtf16(text);
    return win::RegSetValueExW(key, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(wide.c_str()),
                               static_cast<win::DWORD>((wide.size() + 1) * sizeof(char16_t))) == win::ERROR_SUCCESS;
  };
  if (!previous.empty() && !SameIgnoringCase(previous, value)) write(u"m2_old", previous);
  const bool written = write(u"m2", value);
  win::RegCloseKey(key);
  return written;
}

void Collect(HardwareIds& ids) {
  if (ids.network.empty()) {
    ids.network = GetMacFromNetworkCards();
    if (ids.network.empty()) ids.network = GetMacFromAdapters();
  }
  if (ids.disk.empty()) ids.disk = GetDiskIdentity();
  if (ids.processor.empty()) ids.processor = ProcessorTextForMid2();
}

std::string DetermineMid2() {
  const bool elevated = ProcessIsElevated();
  const std::string stored = ReadCachedMid2();
  const bool storedRandom = StartsRandom(stored);
  if (!stored.empty() && !elevated) return stored;
  HardwareIds ids;
  Collect(ids);
  std::string computed;
  bool fromHardware = false;
  if (ids.network.empty() && ids.disk.empty()) {
    if (!stored.empty() && storedRandom) return stored;
  } else if (!stored.empty()) {
    computed = ComputeMid2(ids, elevated, fromHardware);
    if (!fromHardware) return stored;
    if (SameIgnoringCase(computed, stored)) return stored;
  }
  if (ids.network.empty() || ids.disk.empty()) {
    const size_t sources = (ids.network.empty() ? 0 : 1) + (ids.disk.empty() ? 0 : 1);
    win::Sleep(500);
    Collect(ids);
    const size_t now = (ids.network.empty() ? 0 : 1) + (ids.disk.empty() ? 0 : 1);
    if (now > sources) computed.clear();  // recomputed below with what was added
  }
  if (!computed.empty()) {
    StoreMid2(computed, stored);
    return computed;
  }
  computed = ComputeMid2(ids, elevated, fromHardware);
  if (fromHardware || stored.empty() || !storedRandom) {
    StoreMid2(computed, stored);
    return computed;
  }
  return stored;
}

std::mutex g_mid2Lock;
std::string g_mid2;
bool g_mid2Done = false;

}  // namespace

std::uint8_t Crc8Maxim(std::string_view bytes) {
  std::uint8_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
  }
  return crc;
}

std::string ComputeMid2(const HardwareIds& ids, bool elevated, bool& fromHardware) {
  std::string body;
  std::uint8_t flags = 0;
  fromHardware = false;
  if (!ids.network.empty() || !ids.disk.empty()) {
    const std::string text = ids.network + ids.disk + ids.processor;
    body = Digest(EVP_sha1(), text);
    flags = kFlagHardware | (ids.network.empty() ? 0 : kFlagNetwork) | (ids.disk.empty() ? 0 : kFlagDisk) |
            (ids.processor.empty() ? 0 : kFlagProcessor);
    fromHardware = !body.empty();
  } else {
    win::GUID guid{};
    if (win::SUCCEEDED(win::CoCreateGuid(&guid))) {
      unsigned char bytes[16];
      std::memcpy(bytes, &guid, 16);
      body = "ffffffff";
      char pair[3];
      for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        body += pair;
      }
    }
    flags = kFlagRandom;
  }
  if (body.empty()) {
    body.assign(40, '0');
    fromHardware = false;
  } else if (!elevated && !body.starts_with("ffffffff")) {
    body.replace(0, 8, "eeeeeeee");
  }
  char flagText[3];
  std::snprintf(flagText, sizeof flagText, "%02x", flags);
  char check[3];
  std::snprintf(check, sizeof check, "%02x", Crc8Maxim(body + flagText));
  return body + flagText + check;
}

void ResetMid2ForTesting() {
  std::lock_guard guard(g_mid2Lock);
  g_mid2.clear();
  g_mid2Done = false;
}

}  // namespace machine_id

win::HRESULT GetMid2(char16_t* buffer, win::DWORD capacity) {
  if (!buffer || capacity < 50) return win::E_INVALIDARG;
  std::string value;
  {
    std::lock_guard guard(machine_id::g_mid2Lock);
    if (!machine_id::g_mid2Done) {
      machine_id::g_mid2 = machine_id::DetermineMid2();
      machine_id::g_mid2Done = true;
    }
    value = machine_id::g_mid2;
  }
  if (value.empty() || value.size() >= 50) return win::E_FAIL;
  const std::u16string wide = text::Utf8ToUtf16(value);
  const size_t count = std::min<size_t>(wide.size(), capacity - 1);
  wide.copy(buffer, count);
  buffer[count] = 0;
  return win::S_OK;
}

namespace {

std::string ComputeMid() {
  using namespace machine_id;
  win::HKEY key = nullptr;
  char stored[257] = {};
  win::DWORD size = 256, type = 0;
  bool haveStored = false;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kMidKey, 0, win::KEY_READ | win::KEY_WOW64_32KEY, &key) ==
      win::ERROR_SUCCESS) {
    haveStored = win::RegQueryValueExA(key, "mid", nullptr, &type, reinterpret_cast<win::BYTE*>(stored), &size) ==
                     win::ERROR_SUCCESS &&
                 type == win::REG_SZ;
    win::RegCloseKey(key);
  }
  const std::string current = haveStored ? std::string(stored, strnlen(stored, size)) : std::string();
  if (current.size() == 64 && SameIgnoringCase(current.substr(32), Digest(EVP_md5(), current.substr(0, 32)))) {
    return current.substr(0, 32);
  }
  std::string text = ProcessorTextForMid();
  text += DiskSerialForMid();
  std::string mac = GetMacFromNetworkCards();
  text += mac;
  const bool store = !text.empty();
  if (text.empty()) text = "Mid2Failed";
  const std::string mid = Digest(EVP_md5(), text);
  if (store &&
      win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, kMidKey, 0, nullptr, 0, win::KEY_WRITE | win::KEY_WOW64_32KEY,
                           nullptr, &key, nullptr) == win::ERROR_SUCCESS) {
    if (haveStored && current != mid) {
      win::RegSetValueExA(key, "mid_old", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(current.data()),
                          static_cast<win::DWORD>(current.size()));
    }
    const std::string value = mid + Digest(EVP_md5(), mid);
    win::RegSetValueExA(key, "mid", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.data()),
                        static_cast<win::DWORD>(value.size()));
    win::RegCloseKey(key);
  }
  return mid;
}

}  // namespace

bool GetMidA(char* buffer, win::DWORD capacity) {
  if (!buffer || capacity == 0) return false;
  std::snprintf(buffer, capacity, "%s", ComputeMid().c_str());
  return true;
}

bool GetMid(char16_t* buffer, win::DWORD capacity) {
  if (!buffer || capacity == 0) return false;
  const std::u16string wide = text::Utf8ToUtf16(ComputeMid());
  const size_t count = std::min<size_t>(wide.size(), capacity - 1);
  wide.copy(buffer, count);
  buffer[count] = 0;
  return true;
}
