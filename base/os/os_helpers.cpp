#include "base/os/os_helpers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/error.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/osinfo.h"
#include "platform/version.h"
#include "text/format.h"

namespace {

constexpr win::DWORD kMaxVersionInfoBytes = 16383;

const win::HANDLE kCurrentProcess = reinterpret_cast<win::HANDLE>(static_cast<std::intptr_t>(-1));

// A system library loaded for one look-up and freed again.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(const char16_t* name) : module_(win::LoadLibraryW(name)) {}
  ~ScopedLibrary() {
    if (module_) win::FreeLibrary(module_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  template <typename Fn>
  Fn* Find(const char* name) const {
    return module_ ? win::GetProcAddressAs<Fn*>(module_, name) : nullptr;
  }

 private:
  win::HMODULE module_;
};

std::optional<std::vector<std::uint8_t>> ReadVersionInfo(const char16_t* path) {
  const win::DWORD size = win::GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> block(size);
  if (!win::GetFileVersionInfoW(path, 0, size, block.data())) return std::nullopt;
  return block;
}

std::optional<std::u16string> FixedVersionText(const std::vector<std::uint8_t>& block) {
  void* value = nullptr;
  win::UINT length = 0;
  if (!win::VerQueryValueW(block.data(), u"\\", &value, &length) || length < sizeof(win::VS_FIXEDFILEINFO))
    return std::nullopt;
  const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(value);
  return text::FormatW(u"%d.%d.%d.%d", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                       fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
}

// The text FileVersion of the first translation that has one, cleaned up; empty if none.
std::u16string TextVersion(const std::vector<std::uint8_t>& block) {
  void* value = nullptr;
  win::UINT length = 0;
  if (!win::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length)) return {};
  const auto* pairs = static_cast<const std::uint16_t*>(value);
  for (win::UINT i = 0; i + 1 < length / 2; i += 2) {
    const std::u16string key = text::FormatW(u"\\StringFileInfo\\%04x%04x\\FileVersion", pairs[i], pairs[i + 1]);
    void* text = nullptr;
    win::UINT chars = 0;
    if (!win::VerQueryValueW(block.data(), key.c_str(), &text, &chars)) continue;
    std::u16string version(static_cast<const char16_t*>(text), chars);
    version = version.substr(0, version.find(u'\0'));
    std::replace(version.begin(), version.end(), u',', u'.');
    std::erase(version, u' ');
    return version;
  }
  return {};
}

bool AdjustDebugPrivilege(win::DWORD tokenAccess, bool requireAssigned) {
  win::HANDLE raw = nullptr;
  if (!win::OpenProcessToken(kCurrentProcess, tokenAccess, &raw)) return false;
  win::UniqueHandle token(raw);
  win::TOKEN_PRIVILEGES privileges{};
  if (!win::LookupPrivilegeValueW(nullptr, win::SE_DEBUG_NAME, &privileges.Privileges[0].Luid)) return false;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
  if (!win::AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr)) return false;
  return !requireAssigned || win::GetLastError() != win::ERROR_NOT_ALL_ASSIGNED;
}

}  // namespace

std::u16string GetCompanyName() { return u"Tarnwell"; }
std::u16string GetMainProgramName() { return u"orvywp.exe"; }
std::u16string GetDisplayName() { return u"Orvy动态壁纸"; }

std::optional<NtVersionNumbers> GetNtVersionNumbers() {
  ScopedLibrary ntdll(u"ntdll.dll");
  auto* query = ntdll.Find<win::RtlGetNtVersionNumbersFn>("RtlGetNtVersionNumbers");
  if (!query) return std::nullopt;
  NtVersionNumbers v;
  query(&v.major, &v.minor, &v.build);
  v.build &= 0xFFFF;
  return v;
}

bool ComputeIsWindows10OrLater() {
  const auto v = GetNtVersionNumbers();
  return v && (v->major > 9 || (v->major == 6 && v->minor == 4));
}

bool IsWindows10OrLater() {
  static const bool answer = ComputeIsWindows10OrLater();
  return answer;
}

bool ComputeIs64BitWindows() {
  ScopedLibrary kernel32(u"kernel32.dll");
  auto* native = kernel32.Find<win::GetNativeSystemInfoFn>("GetNativeSystemInfo");
  if (!native) return false;
  win::SYSTEM_INFO info{};
  native(&info);
  const win::WORD arch = info.wProcessorArchitecture;
  if (arch == win::PROCESSOR_ARCHITECTURE_IA64 || arch == win::PROCESSOR_ARCHITECTURE_AMD64 ||
      arch == win::PROCESSOR_ARCHITECTURE_ARM64)
    return true;
  if (auto* wow64Two = kernel32.Find<win::IsWow64Process2Fn>("IsWow64Process2")) {
    win::USHORT processMachine = 0, nativeMachine = 0;
    return wow64Two(kCurrentProcess, &processMachine, &nativeMachine) && nativeMachine == win::IMAGE_FILE_MACHINE_ARM64;
  }
  return false;
}

bool Is64BitWindows() {
  // Two threads computing it at once reach the same answer; the flag only saves the work.
  static std::atomic<int> cached{-1};
  int value = cached.load(std::memory_order_acquire);
  if (value < 0) {
    value = ComputeIs64BitWindows() ? 1 : 0;
    cached.store(value, std::memory_order_release);
  }
  return value == 1;
}

bool IsWow64() {
  ScopedLibrary kernel32(u"kernel32.dll");
  auto* query = kernel32.Find<win::IsWow64ProcessFn>("IsWow64Process");
  win::BOOL wow64 = FALSE;
  return query && query(kCurrentProcess, &wow64) && wow64;
}

bool GetFileVersionString(const char16_t* path, std::u16string& version) {
  return GetFileVersionStringPreferringText(path, !Is64BitWindows() && IsWindows10OrLater(), version);
}

bool GetFileVersionStringPreferringText(const char16_t* path, bool preferText, std::u16string& version) {
  if (!path) return false;
  const auto block = ReadVersionInfo(path);
  if (!block) return false;
  if (preferText) {
    std::u16string text = TextVersion(*block);
    if (!text.empty()) {
      version = std::move(text);
      return true;
    }
  }
  auto fixed = FixedVersionText(*block);
  if (!fixed) return false;
  version = std::move(*fixed);
  return true;
}

bool GetFixedFileVersion(const char16_t* path, char16_t* buffer, win::DWORD capacity) {
  // A zero capacity leaves no room even for the terminator.
  if (!path || !buffer || capacity == 0) return false;
  const win::DWORD size = win::GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0 || size > kMaxVersionInfoBytes) return false;
  std::vector<std::uint8_t> block(size);
  if (!win::GetFileVersionInfoW(path, 0, size, block.data())) return false;
  const auto fixed = FixedVersionText(block);
  if (!fixed) return false;
  std::fill_n(buffer, capacity, u'\0');
  std::copy_n(fixed->begin(), std::min<size_t>(fixed->size(), capacity - 1), buffer);
  return true;
}

bool EnableDebugPrivilege() { return AdjustDebugPrivilege(win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, true); }

bool EnableDebugPrivilegeAdjustOnly() { return AdjustDebugPrivilege(win::TOKEN_ADJUST_PRIVILEGES, false); }
