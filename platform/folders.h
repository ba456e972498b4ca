#pragma once
// Where the machine keeps its system folders.
#include "platform/types.h"

namespace win {

// The user's temporary folder with a trailing backslash
// ("C:\Users\<user>\AppData\Local\Temp\"). Returns the length without the zero, or the size
// needed including the zero when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// "C:\Windows" and "C:\Windows\system32" (what a 32-bit program is told as well; it does not
// see the SysWOW64 folder under that name). Same length convention as GetTempPathW.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

// The same in the ANSI code page; lengths count bytes.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

}  // namespace win
