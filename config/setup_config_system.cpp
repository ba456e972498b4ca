#include "config/setup_config.h"
#include "platform/osinfo.h"

win::HKEY CSetupConfig::GetRegAppPathRoot() {
  switch (data_.regRootKey) {
    case 0x80000000: return win::HKEY_CLASSES_ROOT;
    case 0x80000001: return win::HKEY_CURRENT_USER;
    case 0x80000003: return win::HKEY_USERS;
    case 0x80000005: return win::HKEY_CURRENT_CONFIG;
    default: return win::HKEY_LOCAL_MACHINE;
  }
}

bool IsNative64BitSystemFrom(NativeInfoFn nativeInfo, Wow64Process2Fn wow64) {
  if (nativeInfo) {
    win::SYSTEM_INFO info{};
    nativeInfo(&info);
    return info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_IA64 ||
           info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_ARM64;
  }
  if (wow64) {
    win::USHORT processMachine = 0, nativeMachine = 0;
    const win::HANDLE self = reinterpret_cast<win::HANDLE>(static_cast<std::intptr_t>(-1));
    return wow64(self, &processMachine, &nativeMachine) && nativeMachine == win::IMAGE_FILE_MACHINE_ARM64;
  }
  return false;
}

// Asked of kernel32 at run time: older systems lack one or both calls.
bool IsNative64BitSystem() {
  win::HMODULE kernel = win::GetModuleHandleW(u"kernel32.dll");
  if (!kernel) return false;
  return IsNative64BitSystemFrom(win::GetProcAddressAs<NativeInfoFn>(kernel, "GetNativeSystemInfo"),
                                 win::GetProcAddressAs<Wow64Process2Fn>(kernel, "IsWow64Process2"));
}
