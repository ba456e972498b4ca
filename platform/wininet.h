#pragma once
// WinINet's connectivity question, answered from the machine's description.
#include "platform/types.h"

namespace win {

inline constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
inline constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;

// TRUE with INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED when the machine is
// connected; FALSE with INTERNET_CONNECTION_OFFLINE otherwise. `flags` may be null.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

}  // namespace win
