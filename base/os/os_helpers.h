#pragma once
// Questions to Windows about itself: its real version and bitness, the process's parent, a
// file's version text, the product's fixed names. Nothing here logs or shows anything.
#include <optional>
#include <string>

#include "platform/types.h"

// The product's fixed names.
std::u16string GetCompanyName();      // "Tarnwell"
std::u16string GetMainProgramName();  // "orvywp.exe"
std::u16string GetDisplayName();      // "Orvy动态壁纸"

struct NtVersionNumbers {
  win::DWORD major = 0;
  win::DWORD minor = 0;
  win::DWORD build = 0;  // the low 16 bits of what ntdll reports
};

// "RtlGetNtVersionNumbers" of "ntdll.dll"; nullopt when the library or the routine is missing.
std::optional<NtVersionNumbers> GetNtVersionNumbers();

// Major above 9, or 6.4 (the early Windows 10 numbering). Computed once; a failed query leaves
// it false.
bool IsWindows10OrLater();
// The native processor architecture is IA-64, x64 or ARM64, or (without that answer) the
// native machine that "IsWow64Process2" reports is ARM64. Computed once.
bool Is64BitWindows();
// "IsWow64Process" for this process; false when the routine is missing or fails.
bool IsWow64();

// The uncached computations behind the two cached answers above.
bool ComputeIsWindows10OrLater();
bool ComputeIs64BitWindows();

// The parent of a process by "NtQueryInformationProcess" of "ntdll.dll"; (DWORD)-1 on any
// failure (no library or routine, the process cannot be opened or queried).
win::DWORD GetParentProcessId(win::DWORD pid);
// The main module path of this process's parent (at most 260 characters, the long form when it
// holds "~"); empty on failure.
std::u16string GetParentProcessPath();

// The file's version as "a.b.c.d" from its fixed version numbers. On 32-bit Windows 10 or later
// the text version of the first listed translation is preferred, with "," turned into "." and
// spaces dropped. False when the file has no version information.
bool GetFileVersionString(const char16_t* path, std::u16string& version);
// The same with the choice of the text version made by the caller.
bool GetFileVersionStringPreferringText(const char16_t* path, bool preferText, std::u16string& version);

// "a.b.c.d" from the fixed version numbers into buffer (at most capacity - 1 characters, the
// buffer cleared first). False for a null path or buffer, a zero capacity, no version
// information, one above 16383 bytes, or one without fixed information.
bool GetFixedFileVersion(const char16_t* path, char16_t* buffer, win::DWORD capacity);

// Enables SeDebugPrivilege in the process token (opened for adjustment and query). True only
// when the privilege is now enabled.
bool EnableDebugPrivilege();
// The same with a token opened for adjustment only; true exactly when the adjustment call
// succeeds (which it does even when the token does not hold the privilege).
bool EnableDebugPrivilegeAdjustOnly();
