#pragma once
// Device I/O: a device ("\\.\Name": a running driver's, a disk, a network card) is opened with
// CreateFileW and spoken to with DeviceIoControl. The requests of the machine's hardware are in device_io.h.
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/types.h"

namespace win {

inline constexpr DWORD FILE_DEVICE_UNKNOWN = 0x00000022;
inline constexpr DWORD METHOD_BUFFERED = 0;
inline constexpr DWORD FILE_ANY_ACCESS = 0;
inline constexpr DWORD FILE_READ_ACCESS = 0x0001;
inline constexpr DWORD FILE_WRITE_ACCESS = 0x0002;

constexpr DWORD CTL_CODE(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// Only synchronous requests (overlapped must be null). *bytesReturned is set on success.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, OVERLAPPED* overlapped);

}  // namespace win
