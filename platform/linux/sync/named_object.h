#pragma once
// Machine-wide names for events and mutexes. Each name is a file under <run>/objects that every
// process with the object open maps and holds a shared OFD lock on (byte 0): the name exists
// while someone holds that lock, so it vanishes when the last handle closes or the last holder
// dies, however it dies. A creator that gets the lock exclusively owns a fresh object and
// (re)initialises the file. A named mutex's ownership is an exclusive OFD lock on byte 1.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/core/kernel_object.h"

namespace win::backend {

enum class NamedKind : std::uint32_t { Event = 1, Mutex = 2 };

// The state shared by every process, at the start of the mapped file. Fields are accessed with
// atomic operations only.
struct SharedObjectState {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t manualReset;
  std::uint32_t signalled;
  std::uint32_t ownerPid;  // a named mutex's last owner; non-zero after its owner died holding it
  std::uint32_t ownerTid;
};

class NamedSlot {
 public:
  ~NamedSlot();
  NamedSlot(const NamedSlot&) = delete;
  NamedSlot& operator=(const NamedSlot&) = delete;

  SharedObjectState* State() const { return state_; }
  // Takes or gives back the ownership lock of a named mutex (never blocks).
  bool TryLockOwnership();
  void UnlockOwnership();

 private:
  friend class NamedTable;
  NamedSlot(int fd, SharedObjectState* state) : fd_(fd), state_(state) {}
  int fd_;
  SharedObjectState* state_;
};

// Finds the process's object for `name` or opens (with `create`, creates) the machine-wide
// one. `make` builds the process-side object around the slot; `created` tells it whether it must
// initialise the shared state. Sets GetLastError(): ERROR_SUCCESS when created,
// ERROR_ALREADY_EXISTS when an existing object was opened; on failure returns null with
// ERROR_FILE_NOT_FOUND (open of a missing name), ERROR_INVALID_HANDLE (the name belongs to an
// object of another kind), ERROR_FILENAME_EXCED_RANGE or ERROR_PATH_NOT_FOUND (no machine).
using MakeNamed = std::function<std::shared_ptr<KernelObject>(std::shared_ptr<NamedSlot> slot, bool created)>;
std::shared_ptr<KernelObject> OpenNamedObject(std::u16string_view name, NamedKind kind, bool create,
                                              const MakeNamed& make);

}  // namespace win::backend
