#pragma once
// File version information (version.dll): the version block (RT_VERSION, id 1) of a file of the
// machine and the queries over a copy of it.
#include "platform/types.h"

namespace win {

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// The number of bytes GetFileVersionInfoW needs for the file's version block; 0 on failure with
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND (no resources, or
// not a program file), ERROR_RESOURCE_TYPE_NOT_FOUND (no version block), ERROR_BAD_FORMAT
// (damaged resources). `handle` (may be null) is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);

// Copies the version block into `data`. A buffer smaller than the block receives the block cut
// to its size (and the copy's own length says so, so that queries stay inside the buffer).
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void* data);

// Looks a value up in a block copied by GetFileVersionInfoW:
//   "\"                                         the VS_FIXEDFILEINFO, length in bytes
//   "\VarFileInfo\Translation"                  pairs of WORD language, WORD code page; bytes
//   "\StringFileInfo\<lang><codepage>\<name>"  a text; length in characters with the NUL
// Keys compare without regard to case. `*buffer` points into `block`.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);

}  // namespace win
