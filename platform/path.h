#pragma once
// Path strings as the shell's path helpers and kernel32 treat them. The string functions work
// on MAX_PATH buffers and never touch the disk; the Get*PathName functions look at the machine.
#include "platform/types.h"

namespace win {

// Appends `more` as a component (one backslash between), drops leading backslashes of `more`,
// removes "." and ".." lexically. FALSE, leaving `path` unchanged, when the result would not fit
// in MAX_PATH characters.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// dest = dir joined with file (file alone when it is fully qualified, the root of dir when file
// starts with one backslash), canonicalised. Returns dest, or null (dest emptied) when the
// result would not fit in MAX_PATH. dest may be dir or file.
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
// Removes "." and ".." components; "C:" becomes "C:\". FALSE when the result does not fit.
BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path);
// Removes the last component and its backslash ("C:\a\b" -> "C:\a", "C:\a" -> "C:\"). TRUE when
// something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
// The last component (including a trailing backslash when the path ends in one).
LPWSTR PathFindFileNameW(LPCWSTR path);
// The extension from the last "." of the file name, or the terminating zero when there is none.
LPWSTR PathFindExtensionW(LPCWSTR path);
// Adds a trailing backslash unless there is one; the string must have room for MAX_PATH.
LPWSTR PathAddBackslashW(LPWSTR path);
BOOL PathIsRelativeW(LPCWSTR path);

// The buffer functions below return the length copied without the zero, or, when the buffer is
// too small, the size needed including the zero; 0 on failure with the last error set.
//
// This machine has no 8.3 short names, so both forms are the long form of an existing path.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufferLength);
// Absolute form against the current directory; filePart (optional) points at the last component
// in buffer, or is null when the path ends with a backslash.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// Replaces the extension (from the last "." of the file name) with `extension`, or appends it.
// FALSE when the result would not fit in MAX_PATH.
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension);
BOOL PathRenameExtensionA(LPSTR path, LPCSTR extension);
void PathRemoveExtensionW(LPWSTR path);
// FILE_ATTRIBUTE_DIRECTORY (16) when the path is an existing folder, else FALSE.
BOOL PathIsDirectoryW(LPCWSTR path);

// The process's current directory (initially the running program's folder inside the machine).
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);

}  // namespace win
