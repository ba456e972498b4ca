#include "platform/osinfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/osinfo/osinfo_backend.h"
#include "text/codepage.h"

namespace win {
namespace backend {

const MachineConfig& CurrentMachineConfig() {
  static const MachineConfig defaults;
  const Machine* machine = Machine::Current();
  return machine ? machine->Config() : defaults;
}

bool ProcessRunsUnderWow64() { return CurrentMachineConfig().is64Bit; }

void FillRealVersion(OSVERSIONINFOW* info) {
  const MachineConfig& c = CurrentMachineConfig();
  info->dwMajorVersion = c.versionMajor;
  info->dwMinorVersion = c.versionMinor;
  info->dwBuildNumber = c.versionBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  const std::u16string sp = text::Utf8ToUtf16(c.servicePack);
  std::copy_n(sp.begin(), std::min<size_t>(sp.size(), 127), info->szCSDVersion);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = static_cast<OSVERSIONINFOEXW*>(info);
    // "Service Pack 3" -> 3
    WORD major = 0;
    const size_t digit = c.servicePack.find_first_of("0123456789");
    if (digit != std::string::npos) major = static_cast<WORD>(std::stoi(c.servicePack.substr(digit, 3)));
    ex->wServicePackMajor = major;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
}

}  // namespace backend

namespace {

bool ValidVersionSize(const OSVERSIONINFOW* info) {
  return info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOW) || info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW);
}

void FillSystemInfo(SYSTEM_INFO* info, bool native) {
  std::memset(info, 0, sizeof *info);
  const bool x64 = backend::CurrentMachineConfig().is64Bit && native;
  info->wProcessorArchitecture = x64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<void*>(std::uintptr_t{0x10000});
  // A 32-bit program that is large-address aware gets almost 4 GiB under WOW64.
  const std::uintptr_t top =
      x64 ? std::uintptr_t{0x00007FFFFFFEFFFF} : (backend::CurrentMachineConfig().is64Bit ? 0xFFFEFFFFu : 0x7FFEFFFFu);
  info->lpMaximumApplicationAddress = reinterpret_cast<void*>(top);
  const unsigned cpus = std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
  info->dwNumberOfProcessors = cpus;
  info->dwActiveProcessorMask = cpus >= 32 ? 0xFFFFFFFFu : ((DWORD_PTR{1} << cpus) - 1);
  info->dwProcessorType = x64 ? 8664 : 586;
  info->dwAllocationGranularity = 0x10000;
  info->wProcessorLevel = 6;
  info->wProcessorRevision = 0x9E0A;
}

bool IsCurrentProcessHandle(HANDLE process) {
  return process == reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

// Copies `value` with its NUL into a caller buffer measured in characters.
void CopyOut(const std::u16string& value, LPWSTR buffer) {
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = 0;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidVersionSize(info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  backend::FillRealVersion(info);
  // Past the newest version the manifest names, Windows answers with that version.
  if (info->dwMajorVersion * 10 + info->dwMinorVersion > 63) {
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 3;
    info->dwBuildNumber = 9600;
  }
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (info) FillSystemInfo(info, !backend::ProcessRunsUnderWow64());
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (info) FillSystemInfo(info, true);
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!backend::IsMachineProcessHandle(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *wow64 = backend::ProcessRunsUnderWow64() ? TRUE : FALSE;
  return TRUE;
}

BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) {
  if (!processMachine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!backend::IsMachineProcessHandle(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const bool x64 = backend::CurrentMachineConfig().is64Bit;
  *processMachine = x64 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_UNKNOWN;
  if (nativeMachine) *nativeMachine = x64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = text::Utf8ToUtf16(backend::CurrentMachineConfig().computerName);
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  CopyOut(name, buffer);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = text::Utf8ToUtf16(backend::CurrentMachineConfig().userName);
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  CopyOut(name, buffer);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

BOOLEAN GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, ULONG* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (format != NameSamCompatible) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const auto& c = backend::CurrentMachineConfig();
  const std::u16string name = text::Utf8ToUtf16(c.domain + "\\" + c.userName);
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<ULONG>(name.size() + 1);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  CopyOut(name, buffer);
  *size = static_cast<ULONG>(name.size());
  return TRUE;
}

namespace backend {

bool IsMachineProcessHandle(HANDLE process) { return IsCurrentProcessHandle(process); }

}  // namespace backend
}  // namespace win
