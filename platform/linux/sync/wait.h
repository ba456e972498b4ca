#pragma once
// The wait engine under WaitForSingleObject, WaitForMultipleObjects and the message-aware wait.
#include <span>

#include "platform/handle.h"
#include "platform/types.h"

namespace win::backend {

// Waits until one object (or, with waitAll, every object) is signalled and takes it, as
// WaitForMultipleObjects does. With extraFd >= 0 the wait also ends when that descriptor becomes
// readable, returning WAIT_OBJECT_0 + handles.size(); objects win over the descriptor when both
// are ready, and the descriptor is not read. An empty handle list is allowed with an extraFd.
// In wait-all mode the descriptor ends the wait on its own (it does not also wait for the
// objects). Objects without a descriptor of their own are re-checked every few milliseconds.
DWORD WaitForObjectsEx(std::span<const HANDLE> handles, bool waitAll, DWORD timeoutMs, int extraFd);

}  // namespace win::backend
