#include "platform/linux/module/builtin_exports.h"
#include "platform/linux/osinfo/osinfo_backend.h"
#include "platform/osinfo.h"

namespace win::backend {
namespace {

constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);

void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  const auto& c = CurrentMachineConfig();
  if (major) *major = c.versionMajor;
  if (minor) *minor = c.versionMinor;
  // The top bits mark a free (retail) build, as on every shipped Windows.
  if (build) *build = 0xF0000000u | (c.versionBuild & 0xFFFF);
}

LONG RtlGetVersion(RTL_OSVERSIONINFOW* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOEXW)))
    return kStatusInvalidParameter;
  FillRealVersion(info);
  return kStatusSuccess;
}

// Checked against the documented types, so that a caller's cast to them is sound.
constexpr RtlGetNtVersionNumbersFn* kNtVersionNumbers = &RtlGetNtVersionNumbers;
constexpr RtlGetVersionFn* kGetVersion = &RtlGetVersion;
constexpr IsWow64ProcessFn* kIsWow64Process = &win::IsWow64Process;
constexpr IsWow64Process2Fn* kIsWow64Process2 = &win::IsWow64Process2;
constexpr GetNativeSystemInfoFn* kGetNativeSystemInfo = &win::GetNativeSystemInfo;

void* Address(auto* function) { return reinterpret_cast<void*>(function); }

}  // namespace

std::span<const BuiltinExport> OsInfoNtdllExports() {
  static const BuiltinExport exports[] = {
      {"RtlGetNtVersionNumbers", Address(kNtVersionNumbers)},
      {"RtlGetVersion", Address(kGetVersion)},
  };
  return exports;
}

std::span<const BuiltinExport> OsInfoKernel32Exports() {
  static const BuiltinExport exports[] = {
      {"IsWow64Process", Address(kIsWow64Process)},
      {"IsWow64Process2", Address(kIsWow64Process2)},
      {"GetNativeSystemInfo", Address(kGetNativeSystemInfo)},
  };
  return exports;
}

}  // namespace win::backend
