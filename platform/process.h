#pragma once
// Processes of the machine: enumeration, image paths, modules, opening, termination, launching,
// and the running program's own command line.
#include <cstdint>

#include "platform/error.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/types.h"

namespace win {

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// A pseudo-handle for the calling process: needs no closing, has every right.
HANDLE GetCurrentProcess();

// Only processes of this machine are seen: those whose program lies inside the machine, those
// started through the layer, and the calling process. Others cannot be opened
// (ERROR_ACCESS_DENIED). A process id that does not run gives ERROR_INVALID_PARAMETER.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Needs PROCESS_TERMINATE. The exit code is what GetExitCodeProcess reports afterwards.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while the process runs.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD GetProcessId(HANDLE process);
[[noreturn]] void ExitProcess(UINT exitCode);

// Process enumeration (PSAPI): fills at most cb / 4 ids; *bytesReturned = bytes filled.
BOOL EnumProcesses(DWORD* processIds, DWORD cb, DWORD* bytesReturned);
// The Windows path of the process's program (module null) or of a module from its module
// snapshot. Needs PROCESS_QUERY_INFORMATION and PROCESS_VM_READ. Returns the length copied
// (truncated to size - 1 with ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
// *size: in, the buffer's capacity; out, the length without the terminator.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, DWORD* size);

// Toolhelp snapshots.
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;
inline constexpr DWORD TH32CS_SNAPMODULE32 = 0x00000010;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  std::uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the program's file name
};

inline constexpr DWORD MAX_MODULE_NAME32 = 255;
struct MODULEENTRY32W {
  DWORD dwSize;
  DWORD th32ModuleID;
  DWORD th32ProcessID;
  DWORD GlblcntUsage;
  DWORD ProccntUsage;
  BYTE* modBaseAddr;
  DWORD modBaseSize;
  HMODULE hModule;
  WCHAR szModule[MAX_MODULE_NAME32 + 1];
  WCHAR szExePath[MAX_PATH];
};

// Process snapshots list the machine's processes; module snapshots (of one process id, 0 = the
// caller) list its program first, then the libraries of the machine it has loaded. Fails with
// ERROR_INVALID_PARAMETER for a process that does not run or is not of this machine.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// dwSize must be set to the structure's size; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry);
BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry);

// Launching.
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // waitable like the process; it ends with it
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts a program of the machine. Without an application name the program is the first word of
// the command line, by the Windows rules (quotes, or the shortest space-separated prefix that
// names a file; ".exe" added; searched in the caller's program folder, the current directory,
// C:\Windows\System32 and C:\Windows). The child receives its arguments split by the
// CommandLineToArgvW rules and sees the exact command line in GetCommandLineW; the show command
// of a STARTUPINFOW with STARTF_USESHOWWINDOW reaches its GetStartupInfoW. An environment block
// ("NAME=value" strings, each ended by a null, the block by one more; UTF-16 with
// CREATE_UNICODE_ENVIRONMENT, else ANSI) is the child's whole environment; null passes the
// caller's. Handle inheritance is not supported (inherit is ignored), nor are other creation
// flags (a CREATE_SUSPENDED program runs at once). hThread ends with the process and gives its
// exit code.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, const SECURITY_ATTRIBUTES* processAttributes,
                    const SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, const STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);

// The running program's command line, as its creator gave it.
LPWSTR GetCommandLineW();
// How the running program was asked to show itself (wShowWindow with STARTF_USESHOWWINDOW, or
// dwFlags 0 when its creator said nothing).
void GetStartupInfoW(STARTUPINFOW* info);

}  // namespace win
