// Events, mutexes, critical sections and waits.
#include <mutex>
#include <new>

#include "platform/linux/core/pseudo_handles.h"
#include "platform/linux/sync/named_object.h"
#include "platform/linux/sync/sync_objects.h"
#include "platform/linux/sync/wait.h"
#include "platform/sync.h"

namespace win {
namespace {

std::recursive_mutex& Impl(CRITICAL_SECTION* cs) { return *static_cast<std::recursive_mutex*>(cs->impl); }

bool HasName(LPCWSTR name) { return name && *name; }

HANDLE Insert(std::shared_ptr<backend::KernelObject> object) {
  if (!object) return nullptr;
  const DWORD error = GetLastError();  // keep ERROR_ALREADY_EXISTS / ERROR_SUCCESS
  HANDLE h = backend::InsertObject(std::move(object));
  SetLastError(error);
  return h;
}

HANDLE OpenOrCreateEvent(LPCWSTR name, bool create, bool manualReset, bool initialState) {
  auto make = [&](std::shared_ptr<backend::NamedSlot> slot, bool created) -> std::shared_ptr<backend::KernelObject> {
    if (created) {
      std::atomic_ref(slot->State()->manualReset).store(manualReset ? 1 : 0);
      std::atomic_ref(slot->State()->signalled).store(initialState ? 1 : 0);
    }
    return std::make_shared<backend::EventObject>(std::move(slot));
  };
  return Insert(backend::OpenNamedObject(name, backend::NamedKind::Event, create, make));
}

HANDLE OpenOrCreateMutex(LPCWSTR name, bool create, bool initialOwner) {
  std::shared_ptr<backend::MutexObject> mutex;
  auto make = [&](std::shared_ptr<backend::NamedSlot> slot, bool) -> std::shared_ptr<backend::KernelObject> {
    mutex = std::make_shared<backend::MutexObject>(std::move(slot));
    return mutex;
  };
  auto object = backend::OpenNamedObject(name, backend::NamedKind::Mutex, create, make);
  if (!object) return nullptr;
  const DWORD error = GetLastError();
  // Ownership is only taken when this call made the mutex; an existing one is merely opened.
  if (initialOwner && error == ERROR_SUCCESS) std::static_pointer_cast<backend::MutexObject>(object)->TryAcquire();
  SetLastError(error);
  return Insert(std::move(object));
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new std::recursive_mutex; }
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}
void EnterCriticalSection(CRITICAL_SECTION* cs) { Impl(cs).lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return Impl(cs).try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { Impl(cs).unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

HANDLE CreateEventW(const SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (HasName(name)) return OpenOrCreateEvent(name, true, manualReset, initialState);
  auto event = std::make_shared<backend::EventObject>(manualReset != FALSE, initialState != FALSE);
  if (!event->ok()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Insert(std::move(event));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!HasName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenOrCreateEvent(name, false, false, false);
}

BOOL SetEvent(HANDLE event) {
  auto object = backend::LookupObjectAs<backend::EventObject>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = backend::LookupObjectAs<backend::EventObject>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  if (HasName(name)) return OpenOrCreateMutex(name, true, initialOwner != FALSE);
  auto mutex = std::make_shared<backend::MutexObject>();
  if (!mutex->ok()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (initialOwner) mutex->TryAcquire();
  SetLastError(ERROR_SUCCESS);
  return Insert(std::move(mutex));
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!HasName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenOrCreateMutex(name, false, false);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = backend::LookupObjectAs<backend::MutexObject>(mutex);
  if (!object) return FALSE;
  return object->Release() ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return backend::WaitForObjectsEx({&handle, 1}, false, milliseconds, -1);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (!handles || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return backend::WaitForObjectsEx({handles, count}, waitAll != FALSE, milliseconds, -1);
}

}  // namespace win
