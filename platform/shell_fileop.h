#pragma once
// The shell's file operation, as far as the program uses it: deleting files and whole folder
// trees. There is no user interface here, so the confirmation, progress and error-UI flags change
// nothing, and nothing goes to a recycle bin.
#include "platform/types.h"

namespace win {

inline constexpr UINT FO_MOVE = 0x1;
inline constexpr UINT FO_COPY = 0x2;
inline constexpr UINT FO_DELETE = 0x3;
inline constexpr UINT FO_RENAME = 0x4;

using FILEOP_FLAGS = WORD;
inline constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
inline constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
inline constexpr FILEOP_FLAGS FOF_RENAMEONCOLLISION = 0x0008;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
inline constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
inline constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;
inline constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x0100;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTW {
  void* hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // one or more paths, each ended by a zero, the list by a second zero
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  LPCWSTR lpszProgressTitle;
};

// FO_DELETE: every listed file, folder (with everything below it) or wildcard match is deleted,
// read-only ones included. Stops at the first item that cannot be deleted and returns its Win32
// error (what was deleted before stays deleted); 0 when everything went. Other operations
// return ERROR_NOT_SUPPORTED.
int SHFileOperationW(SHFILEOPSTRUCTW* operation);

}  // namespace win
