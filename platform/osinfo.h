#pragma once
// What Windows says about itself, the machine and the user (kernel32, advapi32, ntdll, shell32),
// answered from the machine's machine.json. Every program of the machine is a 32-bit Windows
// program whose manifest declares compatibility up to Windows 8.1: on 64-bit Windows it runs
// under WOW64, and the classic version call reports at most 6.3.
#include "platform/handle.h"
#include "platform/types.h"

namespace win {

// ---- versions ----

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;  // 276, or 284 for OSVERSIONINFOEXW
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
using RTL_OSVERSIONINFOW = OSVERSIONINFOW;
using RTL_OSVERSIONINFOEXW = OSVERSIONINFOEXW;

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

// The version as this program's manifest lets it see it (at most 6.3 build 9600). The record
// size must be 276 or 284 (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL GetVersionExW(OSVERSIONINFOW* info);

// ---- processor and bitness ----

struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr USHORT IMAGE_FILE_MACHINE_UNKNOWN = 0;
inline constexpr USHORT IMAGE_FILE_MACHINE_I386 = 0x014C;
inline constexpr USHORT IMAGE_FILE_MACHINE_AMD64 = 0x8664;
inline constexpr USHORT IMAGE_FILE_MACHINE_ARM64 = 0xAA64;

// What the program sees (x86 under WOW64) and what the machine is.
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);
// `process`: GetCurrentProcess() or a process handle of this machine.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);

// Signatures of the routines that product code looks up with GetProcAddress.
using RtlGetNtVersionNumbersFn = void(DWORD* major, DWORD* minor, DWORD* build);  // "ntdll.dll"
using RtlGetVersionFn = LONG(RTL_OSVERSIONINFOW* info);      // "ntdll.dll": the real version; an NTSTATUS
using IsWow64ProcessFn = BOOL(HANDLE process, BOOL* wow64);  // "kernel32.dll"
using IsWow64Process2Fn = BOOL(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
using GetNativeSystemInfoFn = void(SYSTEM_INFO* info);

// ---- names ----

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
inline constexpr DWORD UNLEN = 256;

// `size`: in characters, the NUL included; on success the length without it. Too small:
// ERROR_BUFFER_OVERFLOW and the size needed.
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
// `size`: in characters, the NUL included, both ways. Too small: ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserNameW(LPWSTR buffer, DWORD* size);

enum EXTENDED_NAME_FORMAT {
  NameUnknown = 0,
  NameFullyQualifiedDN = 1,
  NameSamCompatible = 2,  // "DOMAIN\user": the user's domain and name
  NameDisplay = 3,
};
// Only NameSamCompatible is known for a local account (ERROR_NONE_MAPPED otherwise). `size`:
// characters; too small: ERROR_MORE_DATA and the size needed with the NUL; on success the length
// without it.
BOOLEAN GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, ULONG* size);

// ---- tokens and privileges ----

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];  // PrivilegeCount entries
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
enum TOKEN_ELEVATION_TYPE { TokenElevationTypeDefault = 1, TokenElevationTypeFull = 2, TokenElevationTypeLimited = 3 };
enum TOKEN_INFORMATION_CLASS { TokenPrivileges = 3, TokenElevationType = 18, TokenElevation = 20 };

inline constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
inline constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
inline constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x0100;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F0000 | 0x01FF;

inline constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;
inline constexpr LPCWSTR SE_DEBUG_NAME = u"SeDebugPrivilege";
inline constexpr LPCWSTR SE_SHUTDOWN_NAME = u"SeShutdownPrivilege";
inline constexpr LPCWSTR SE_BACKUP_NAME = u"SeBackupPrivilege";
inline constexpr LPCWSTR SE_RESTORE_NAME = u"SeRestorePrivilege";

// The process's token (one per process, shared by every handle to it). Only the current
// process (GetCurrentProcess()) has a token that can be opened here.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// Local system only (`systemName` null, empty or this computer). Unknown name:
// ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid);
// Needs TOKEN_ADJUST_PRIVILEGES (and TOKEN_QUERY for `previousState`). Succeeds even when a
// privilege is not held, with GetLastError() = ERROR_NOT_ALL_ASSIGNED; the others are changed.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, const TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previousState, DWORD* returnLength);
// Needs TOKEN_QUERY. Too small a buffer: ERROR_INSUFFICIENT_BUFFER and `*returnLength` = needed.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* info, DWORD length,
                         DWORD* returnLength);
// shell32: whether the process runs with administrator rights (an elevated token).
BOOL IsUserAnAdmin();

}  // namespace win
