#pragma once
// Resources of a module (kernel32): the running program (module null or GetModuleHandleW(nullptr)),
// a library, or any file loaded with LoadLibraryExW(..., LOAD_LIBRARY_AS_DATAFILE). Types and names
// are numbers (in a pointer below 0x10000, or "#123") or texts, compared without regard to case.
// Resource data stays readable for the life of the process.
#include "platform/module.h"
#include "platform/types.h"

namespace win {

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline const LPCWSTR RT_DIALOG = reinterpret_cast<LPCWSTR>(std::uintptr_t{5});
inline const LPCWSTR RT_RCDATA = reinterpret_cast<LPCWSTR>(std::uintptr_t{10});
inline const LPCWSTR RT_VERSION = reinterpret_cast<LPCWSTR>(std::uintptr_t{16});

// The language-neutral entry when there is one, else the first of that type and name.
// Null with ERROR_RESOURCE_DATA_NOT_FOUND (the module has no resources or is damaged),
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// Note the order of type and name. Language 0 behaves as FindResourceW; any other must match
// (ERROR_RESOURCE_LANG_NOT_FOUND).
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// 0 with ERROR_INVALID_HANDLE for a handle FindResource did not give.
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
// Nothing to release; returns FALSE as Windows does.
BOOL FreeResource(HGLOBAL data);

}  // namespace win
