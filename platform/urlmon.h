#pragma once
// URL monikers' download calls over real HTTP. Host names go through the machine's hosts file
// first; connections to a loopback address may be sent to another port by the machine's
// "network.loopbackPorts" map (see platform/linux/net/README.md).
#include "platform/types.h"

namespace win {

inline constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002);
inline constexpr HRESULT INET_E_NO_SESSION = static_cast<HRESULT>(0x800C0003);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = static_cast<HRESULT>(0x800C0006);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000B);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000D);
inline constexpr HRESULT INET_E_CANNOT_LOAD_DATA = static_cast<HRESULT>(0x800C000F);

struct IUnknown;
struct IBindStatusCallback;

// Downloads into the user's internet cache folder
// ("...\AppData\Local\Microsoft\Windows\INetCache\IE\<8 characters>\<name>[n]<ext>") and writes
// its path to `fileName` (`fileNameChars` units, the zero included; too small: E_OUTOFMEMORY,
// and the file is not kept). The caller object and the status callback must be null.
HRESULT URLDownloadToCacheFileW(IUnknown* caller, LPCWSTR url, LPWSTR fileName, DWORD fileNameChars, DWORD reserved,
                                IBindStatusCallback* callback);
// Downloads into `fileName`, created or replaced; nothing is left behind on failure.
HRESULT URLDownloadToFileW(IUnknown* caller, LPCWSTR url, LPCWSTR fileName, DWORD reserved,
                           IBindStatusCallback* callback);

}  // namespace win
