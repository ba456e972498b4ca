#pragma once
// Private-profile (INI) files, as kernel32 reads and writes them.
#include "platform/types.h"

namespace win {

// Copies the value of key in section (surrounding blanks and one pair of matching quotes
// removed), or `defaultValue` when there is none. With a null section: every section name; with a
// null key: every key of the section, each name zero-terminated and the list ending in a second
// zero. Returns the characters copied without the final zero; a cut value gives size - 1, a cut
// list size - 2.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName);
// Sets key in section to value; a null value deletes the key, a null key the whole section. The
// rest of the file is kept byte for byte.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

}  // namespace win
