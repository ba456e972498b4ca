#pragma once
// Threads and the identities of the running thread and process.
#include <cstdint>

#include "platform/handle.h"
#include "platform/types.h"

namespace win {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// The handle is signalled when the thread has ended; GetExitCodeThread then gives the value
// its routine returned (STILL_ACTIVE before). The stack size is left to the system.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);
// The C runtime's form: returns the thread handle as an integer, 0 on failure (errno-style
// details are not kept; GetLastError() tells why).
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Starts a thread created with CREATE_SUSPENDED; returns the previous suspend count or
// (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
DWORD GetThreadId(HANDLE thread);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

}  // namespace win
