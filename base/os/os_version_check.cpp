#include "base/os/os_version_check.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/os/os_helpers.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/resource.h"
#include "platform/version.h"

namespace {

win::DWORD Rank(win::DWORD major, win::DWORD minor) { return major * 10 + minor; }

struct KernelVersion {
  win::DWORD major, minor, build;
};

// The fixed file version of the kernel file's version resource, read from the file loaded as data.
std::optional<KernelVersion> ReadKernelVersion(bool wow64) {
  win::WCHAR windows[win::MAX_PATH] = {};
  const win::UINT length = win::GetWindowsDirectoryW(windows, win::MAX_PATH);
  if (length == 0 || length >= win::MAX_PATH) return std::nullopt;
  // A 32-bit program reaches the real System32 of 64-bit Windows only through "SysNative".
  const std::u16string path =
      std::u16string(windows) + (wow64 ? u"\\SysNative\\ntoskrnl.exe" : u"\\System32\\ntoskrnl.exe");
  win::HMODULE kernel = win::LoadLibraryExW(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
  if (!kernel) return std::nullopt;
  std::optional<KernelVersion> result;
  win::HRSRC found = win::FindResourceW(kernel, reinterpret_cast<win::LPCWSTR>(std::uintptr_t{1}), win::RT_VERSION);
  const win::DWORD size = found ? win::SizeofResource(kernel, found) : 0;
  const void* data = found ? win::LockResource(win::LoadResource(kernel, found)) : nullptr;
  if (data && size >= 6) {
    // Queried on a copy: the block is read-only where the resource lives.
    std::vector<std::uint8_t> block(static_cast<const std::uint8_t*>(data),
                                    static_cast<const std::uint8_t*>(data) + size);
    void* value = nullptr;
    win::UINT valueLength = 0;
    if (win::VerQueryValueW(block.data(), u"\\", &value, &valueLength) &&
        valueLength >= sizeof(win::VS_FIXEDFILEINFO)) {
      win::VS_FIXEDFILEINFO fixed;
      std::memcpy(&fixed, value, sizeof fixed);
      result = KernelVersion{fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF, fixed.dwFileVersionLS >> 16};
    }
  }
  win::FreeLibrary(kernel);
  return result;
}

}  // namespace

COSVersionCheck& COSVersionCheck::Instance() {
  static COSVersionCheck instance;
  return instance;
}

const win::OSVERSIONINFOEXW& COSVersionCheck::GetVersion() {
  if (source_ == kUndetermined) Determine();
  return version_;
}

void COSVersionCheck::Determine() {
  version_ = {};
  version_.dwOSVersionInfoSize = sizeof version_;
  win::GetVersionExW(&version_);
  source_ = kSystemCalls;
  const bool wow64 = IsWow64();
  if (version_.dwMajorVersion == 5 && wow64) return;

  {
    win::HMODULE ntdll = win::LoadLibraryW(u"ntdll.dll");
    auto* rtlGetVersion = ntdll ? win::GetProcAddressAs<win::RtlGetVersionFn*>(ntdll, "RtlGetVersion") : nullptr;
    if (rtlGetVersion) {
      win::RTL_OSVERSIONINFOEXW real{};
      real.dwOSVersionInfoSize = sizeof real;
      if (rtlGetVersion(&real) == 0 &&
          Rank(real.dwMajorVersion, real.dwMinorVersion) > Rank(version_.dwMajorVersion, version_.dwMinorVersion))
        version_ = real;
    }
    if (ntdll) win::FreeLibrary(ntdll);
  }

  const auto kernel = ReadKernelVersion(wow64);
  if (kernel && Rank(kernel->major, kernel->minor) > Rank(version_.dwMajorVersion, version_.dwMinorVersion)) {
    version_.dwMajorVersion = kernel->major;
    version_.dwMinorVersion = kernel->minor;
    version_.dwBuildNumber = kernel->build;
    source_ = kKernelFile;
  }
}
