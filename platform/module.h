#pragma once
// Dynamic libraries and the running program's module.
#include <cstdint>

#include "platform/error.h"
#include "platform/handle.h"
#include "platform/types.h"

namespace win {

struct ModuleTag;
using HMODULE = ModuleTag*;
using HINSTANCE = HMODULE;
// Cast to the real type before calling (void (*)() converts to any function type quietly).
using FARPROC = void (*)();

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

// A name without a folder is looked for among the built-in system libraries ("ntdll.dll",
// "kernel32.dll"), the libraries already loaded, the program's folder, C:\Windows\System32 and
// the current directory, in that order; ".dll" is added to a name without an extension. A
// library counts as in use (cannot be deleted) while loaded. Loading one twice gives the same
// module and needs two FreeLibrary calls. Fails with ERROR_MOD_NOT_FOUND, or
// ERROR_BAD_EXE_FORMAT when the file is not a library.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The data-file flags only record the file, for reading its resources; such a module has no
// entry points and its file stays free. A missing data file gives ERROR_FILE_NOT_FOUND.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND when the library has no such export. Look-ups by ordinal are
// not supported (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, const char* procName);

template <typename Fn>
Fn GetProcAddressAs(HMODULE module, const char* procName) {
  return reinterpret_cast<Fn>(GetProcAddress(module, procName));
}

// Null gives the running program; a name finds a loaded (or built-in) library by its file name
// or full path, without regard to case.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's Windows path. A buffer too small gets the truncated path with its terminator,
// returns `size` and sets ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

}  // namespace win
