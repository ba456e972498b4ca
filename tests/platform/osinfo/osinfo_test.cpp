#include "platform/osinfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/error.h"
#include "platform/linux/module/builtin_exports.h"
#include "platform/linux/osinfo/osinfo_backend.h"
#include "platform/version.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
using testing_support::TempMachine;
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

template <typename Fn>
Fn* Export(std::u16string_view dll, const char* name) {
  for (const auto& e : backend::BuiltinExports(dll))
    if (std::strcmp(e.name, name) == 0) return reinterpret_cast<Fn*>(e.address);
  return nullptr;
}

backend::MachineConfig Windows(DWORD major, DWORD minor, DWORD build, bool is64, const char* sp = "") {
  backend::MachineConfig c;
  c.versionMajor = major;
  c.versionMinor = minor;
  c.versionBuild = build;
  c.is64Bit = is64;
  c.servicePack = sp;
  return c;
}

TEST(OsVersion, ClassicCallIsCappedWhileNtdllAndTheKernelFileTellTheTruth) {
  struct Case {
    backend::MachineConfig config;
    DWORD seenMajor, seenMinor, seenBuild;
    WORD servicePack;
  };
  const Case cases[] = {
      {Windows(10, 0, 19045, true), 6, 3, 9600, 0},
      {Windows(10, 0, 22631, false), 6, 3, 9600, 0},
      {Windows(6, 3, 9600, true), 6, 3, 9600, 0},
      {Windows(6, 1, 7601, true, "Service Pack 1"), 6, 1, 7601, 1},
      {Windows(5, 1, 2600, false, "Service Pack 3"), 5, 1, 2600, 3},
  };
  auto* rtlGetVersion = Export<RtlGetVersionFn>(u"ntdll.dll", "RtlGetVersion");
  auto* numbers = Export<RtlGetNtVersionNumbersFn>(u"ntdll.dll", "RtlGetNtVersionNumbers");
  ASSERT_NE(rtlGetVersion, nullptr);
  ASSERT_NE(numbers, nullptr);
  for (const auto& c : cases) {
    TempMachine machine(c.config);
    const std::string label = std::to_string(c.config.versionMajor) + "." + std::to_string(c.config.versionMinor);

    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExW(&ex)) << label;
    EXPECT_EQ(ex.dwMajorVersion, c.seenMajor) << label;
    EXPECT_EQ(ex.dwMinorVersion, c.seenMinor) << label;
    EXPECT_EQ(ex.dwBuildNumber, c.seenBuild) << label;
    EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(std::u16string(ex.szCSDVersion),
              std::u16string(c.config.servicePack.begin(), c.config.servicePack.end()));
    EXPECT_EQ(ex.wServicePackMajor, c.servicePack) << label;
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

    RTL_OSVERSIONINFOW real{};
    real.dwOSVersionInfoSize = sizeof real;
    ASSERT_EQ(rtlGetVersion(&real), 0);
    EXPECT_EQ(real.dwMajorVersion, c.config.versionMajor) << label;
    EXPECT_EQ(real.dwMinorVersion, c.config.versionMinor) << label;
    EXPECT_EQ(real.dwBuildNumber, c.config.versionBuild) << label;

    DWORD major = 0, minor = 0, build = 0;
    numbers(&major, &minor, &build);
    EXPECT_EQ(major, c.config.versionMajor);
    EXPECT_EQ(minor, c.config.versionMinor);
    EXPECT_EQ(build, 0xF0000000u | c.config.versionBuild);

    // The kernel file carries the real version in its fixed file information. This program is
    // 32-bit: on 64-bit Windows its System32 is SysWOW64, and the real one is Sysnative.
    const char16_t* kernel =
        c.config.is64Bit ? u"C:\\Windows\\Sysnative\\ntoskrnl.exe" : u"C:\\Windows\\System32\\ntoskrnl.exe";
    std::vector<std::uint8_t> block(GetFileVersionInfoSizeW(kernel, nullptr));
    ASSERT_FALSE(block.empty()) << label;
    ASSERT_TRUE(GetFileVersionInfoW(kernel, 0, static_cast<DWORD>(block.size()), block.data()));
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &len));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
    EXPECT_EQ(fixed->dwFileVersionMS, (c.config.versionMajor << 16) | c.config.versionMinor) << label;
    EXPECT_EQ(fixed->dwFileVersionLS >> 16, c.config.versionBuild) << label;
  }
}

TEST(OsVersion, RecordSizesOtherThanTheTwoKnownOnesAreRefused) {
  TempMachine machine;
  for (DWORD size : {0u, 148u, 275u, 280u, 300u}) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&info)) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(info.dwMajorVersion, 0u);
    EXPECT_EQ(Export<RtlGetVersionFn>(u"ntdll.dll", "RtlGetVersion")(&info), static_cast<LONG>(0xC000000D));
  }
  OSVERSIONINFOW small{};
  small.dwOSVersionInfoSize = sizeof small;
  EXPECT_TRUE(GetVersionExW(&small));
}

TEST(Bitness, A32BitProgramRunsUnderWow64OnlyOn64BitWindows) {
  auto* isWow64 = Export<IsWow64ProcessFn>(u"kernel32.dll", "IsWow64Process");
  auto* isWow64Two = Export<IsWow64Process2Fn>(u"kernel32.dll", "IsWow64Process2");
  auto* native = Export<GetNativeSystemInfoFn>(u"kernel32.dll", "GetNativeSystemInfo");
  ASSERT_TRUE(isWow64 && isWow64Two && native);
  struct Case {
    bool is64;
    WORD nativeArch, seenArch;
    BOOL wow64;
    USHORT processMachine, nativeMachine;
  };
  const Case cases[] = {
      {true, PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_INTEL, TRUE, IMAGE_FILE_MACHINE_I386,
       IMAGE_FILE_MACHINE_AMD64},
      {false, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_INTEL, FALSE, IMAGE_FILE_MACHINE_UNKNOWN,
       IMAGE_FILE_MACHINE_I386},
  };
  for (const auto& c : cases) {
    TempMachine machine(Windows(10, 0, 19045, c.is64));
    SYSTEM_INFO info{};
    native(&info);
    EXPECT_EQ(info.wProcessorArchitecture, c.nativeArch) << c.is64;
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.dwPageSize, 4096u);
    GetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, c.seenArch) << c.is64;

    BOOL wow64 = 2;
    ASSERT_TRUE(isWow64(kCurrentProcess, &wow64));
    EXPECT_EQ(wow64, c.wow64);
    USHORT processMachine = 1, nativeMachine = 1;
    ASSERT_TRUE(isWow64Two(kCurrentProcess, &processMachine, &nativeMachine));
    EXPECT_EQ(processMachine, c.processMachine);
    EXPECT_EQ(nativeMachine, c.nativeMachine);
  }
  BOOL wow64 = FALSE;
  SetLastError(0);
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(std::intptr_t{0x1234}), &wow64));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Names, BuffersFollowEachCallsOwnSizeRules) {
  backend::MachineConfig config;
  config.computerName = "PC-7";
  config.userName = "李雷";
  config.domain = "WORKGROUP";
  TempMachine machine(config);

  WCHAR buffer[64];
  DWORD size = 3;  // too small for "PC-7" and its NUL
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 5u);
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"PC-7");
  EXPECT_EQ(size, 4u);  // without the NUL

  size = 2;
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 3u);
  ASSERT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"李雷");
  EXPECT_EQ(size, 3u);  // with the NUL

  ULONG exSize = 5;
  EXPECT_FALSE(GetUserNameExW(NameSamCompatible, buffer, &exSize));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(exSize, 13u);
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, buffer, &exSize));
  EXPECT_EQ(std::u16string(buffer), u"WORKGROUP\\李雷");
  EXPECT_EQ(exSize, 12u);
  EXPECT_FALSE(GetUserNameExW(NameDisplay, buffer, &exSize));
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

class Privileges : public ::testing::Test {
 protected:
  static LUID Debug() {
    LUID luid{};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, u"sedebugprivilege", &luid));
    return luid;
  }
  static TOKEN_PRIVILEGES One(LUID luid, DWORD attributes) {
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = luid;
    tp.Privileges[0].Attributes = attributes;
    return tp;
  }
  static bool Enabled(HANDLE token, DWORD luid) {
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenPrivileges, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::uint8_t> buffer(needed);
    EXPECT_TRUE(GetTokenInformation(token, TokenPrivileges, buffer.data(), needed, &needed));
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    for (DWORD i = 0; i < count; ++i) {
      LUID_AND_ATTRIBUTES e;
      std::memcpy(&e, buffer.data() + sizeof(DWORD) + i * sizeof e, sizeof e);
      if (e.Luid.LowPart == luid) return e.Attributes & SE_PRIVILEGE_ENABLED;
    }
    return false;
  }
};

TEST_F(Privileges, EnablingDebugSucceedsOnlyWhereTheTokenHoldsIt) {
  struct Case {
    bool elevated, debug;
    DWORD error;
    bool enabled;
  };
  const Case cases[] = {
      {true, true, ERROR_SUCCESS, true},
      {true, false, ERROR_NOT_ALL_ASSIGNED, false},
      {false, true, ERROR_NOT_ALL_ASSIGNED, false},
  };
  for (const auto& c : cases) {
    backend::MachineConfig config;
    config.elevated = c.elevated;
    config.debugPrivilege = c.debug;
    TempMachine machine(config);
    EXPECT_EQ(IsUserAnAdmin(), c.elevated ? TRUE : FALSE);

    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(kCurrentProcess, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw));
    UniqueHandle token(raw);
    auto tp = One(Debug(), SE_PRIVILEGE_ENABLED);
    SetLastError(12345);
    // Windows reports a privilege it could not assign through the last error, not the result.
    EXPECT_TRUE(AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error) << c.elevated << c.debug;
    EXPECT_EQ(Enabled(token.get(), 20), c.enabled);
    EXPECT_EQ(backend::IsPrivilegeEnabled(20), c.enabled);

    TOKEN_ELEVATION elevation{};
    DWORD length = 0;
    ASSERT_TRUE(GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &length));
    EXPECT_EQ(elevation.TokenIsElevated, c.elevated ? 1u : 0u);
  }
}

TEST_F(Privileges, AccessRightsAndPreviousStateAreHonoured) {
  TempMachine machine;
  HANDLE raw = nullptr;
  ASSERT_TRUE(OpenProcessToken(kCurrentProcess, TOKEN_QUERY, &raw));
  UniqueHandle queryOnly(raw);
  ASSERT_TRUE(OpenProcessToken(kCurrentProcess, TOKEN_ADJUST_PRIVILEGES, &raw));
  UniqueHandle adjustOnly(raw);
  auto enable = One(Debug(), SE_PRIVILEGE_ENABLED);

  EXPECT_FALSE(AdjustTokenPrivileges(queryOnly.get(), FALSE, &enable, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  // Asking for the previous state needs the query right as well.
  EXPECT_FALSE(AdjustTokenPrivileges(adjustOnly.get(), FALSE, &enable, sizeof previous, &previous, &length));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(backend::IsPrivilegeEnabled(20));

  // Handles share the one token of the process.
  EXPECT_TRUE(AdjustTokenPrivileges(adjustOnly.get(), FALSE, &enable, 0, nullptr, nullptr));
  EXPECT_TRUE(Enabled(queryOnly.get(), 20));

  ASSERT_TRUE(OpenProcessToken(kCurrentProcess, TOKEN_ALL_ACCESS, &raw));
  UniqueHandle all(raw);
  auto disable = One(Debug(), 0);
  EXPECT_FALSE(AdjustTokenPrivileges(all.get(), FALSE, &disable, 4, &previous, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
  EXPECT_TRUE(backend::IsPrivilegeEnabled(20)) << "a refused call changes nothing";
  ASSERT_TRUE(AdjustTokenPrivileges(all.get(), FALSE, &disable, sizeof previous, &previous, &length));
  ASSERT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 20u);
  EXPECT_EQ(previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED, SE_PRIVILEGE_ENABLED);
  EXPECT_FALSE(backend::IsPrivilegeEnabled(20));
  // Restoring from the previous state enables it again.
  EXPECT_TRUE(AdjustTokenPrivileges(all.get(), FALSE, &previous, 0, nullptr, nullptr));
  EXPECT_TRUE(backend::IsPrivilegeEnabled(20));
  EXPECT_TRUE(AdjustTokenPrivileges(all.get(), TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(backend::IsPrivilegeEnabled(20));
  EXPECT_FALSE(backend::IsPrivilegeEnabled(23)) << "disabling all takes the default ones too";

  SetLastError(0);
  EXPECT_FALSE(
      AdjustTokenPrivileges(reinterpret_cast<HANDLE>(std::intptr_t{0x4444}), FALSE, &enable, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Privileges, LookupKnowsThePrivilegeNamesOfThisMachineOnly) {
  TempMachine machine;
  LUID luid{};
  EXPECT_TRUE(LookupPrivilegeValueW(u"", SE_SHUTDOWN_NAME, &luid));
  EXPECT_EQ(luid.LowPart, 19u);
  EXPECT_TRUE(LookupPrivilegeValueW(u"\\\\desktop-orvy", SE_DEBUG_NAME, &luid));
  EXPECT_EQ(luid.LowPart, 20u);
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeFlyingPrivilege", &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  EXPECT_FALSE(LookupPrivilegeValueW(u"OTHER-PC", SE_DEBUG_NAME, &luid));
}

}  // namespace
