#pragma once
// The Linux backend's kernel objects and the process handle table. Every object kind (file,
// event, mutex, thread, process, ...) derives from KernelObject; handles are indices into one
// table guarded by a mutex.
#include <memory>
#include <mutex>

#include "platform/handle.h"

namespace win::backend {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waiting (WaitForSingleObject and friends). An object that can be waited on returns true
  // from Waitable() and implements the rest.
  virtual bool Waitable() const { return false; }
  // A file descriptor that becomes readable when the object may have become signalled, or -1
  // when the object must be polled (cross-process objects without a descriptor).
  virtual int WaitFd() const { return -1; }
  // Atomically checks whether the object is signalled and, for auto-reset events and
  // mutexes, takes it. Returns true when the wait on this object is satisfied.
  virtual bool TryAcquire() { return false; }
  // True when a mutex was acquired because its owner died (WAIT_ABANDONED).
  virtual bool Abandoned() const { return false; }
};

// Inserts an object and returns its new handle (never null nor INVALID_HANDLE_VALUE).
HANDLE InsertObject(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (with ERROR_INVALID_HANDLE set) when the handle is not
// open or is of another kind.
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);

void SetLastErrorInvalidHandle();

template <typename T>
std::shared_ptr<T> LookupObjectAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(LookupObject(handle));
  if (!object) SetLastErrorInvalidHandle();
  return object;
}

}  // namespace win::backend
