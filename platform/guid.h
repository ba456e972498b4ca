#pragma once
// GUIDs: creation (random, version 4, as Windows makes them) and the registry string form.
#include <cstring>

#include "platform/types.h"

namespace win {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using UUID = GUID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

using RPC_STATUS = LONG;
inline constexpr RPC_STATUS RPC_S_OK = 0;

HRESULT CoCreateGuid(GUID* guid);
RPC_STATUS UuidCreate(UUID* uuid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case. Returns the characters written
// including the zero (39), or 0 when the buffer is too small.
int StringFromGUID2(const GUID& guid, LPWSTR buffer, int bufferChars);

}  // namespace win
