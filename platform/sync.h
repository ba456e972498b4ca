#pragma once
// Synchronisation: critical sections, events, mutexes, waits and interlocked operations.
// Named events and mutexes are machine-wide: other processes of the same machine open them by
// name, and a named mutex is freed when its holder dies.
#include "platform/error.h"
#include "platform/handle.h"
#include "platform/systime.h"
#include "platform/thread.h"
#include "platform/types.h"

namespace win {

// Re-entrant for the owning thread. Zero-initialised storage must be initialised before use.
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

// Events. A named event that exists already is opened instead (GetLastError() is then
// ERROR_ALREADY_EXISTS, else ERROR_SUCCESS); a name held by an object of another kind fails with
// ERROR_INVALID_HANDLE. Names are case-sensitive; "Local\" is the default namespace.
HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes, owned by a thread and re-entrant for it. A mutex whose owning thread ends (or, for a
// named one, whose owning process dies) without releasing it is abandoned: the next wait that
// takes it returns WAIT_ABANDONED_0 + index.
HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits. Handles of events, mutexes, threads and processes can be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Interlocked operations: full barriers, as on Windows.
inline LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // the initial value, whether or not the exchange happened
}
template <typename T>
T* InterlockedExchangePointer(T* volatile* target, T* value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
template <typename T>
T* InterlockedCompareExchangePointer(T* volatile* target, T* exchange, T* comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

}  // namespace win
