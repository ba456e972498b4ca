#pragma once
// GetCurrentProcess() and GetCurrentThread() give pseudo-handles that are not in the handle
// table; calls that accept them resolve them here.
#include <memory>

#include "platform/linux/core/kernel_object.h"

namespace win::backend {

inline const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
inline const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

// The object behind a handle, pseudo-handles included (null with ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> LookupWaitableObject(HANDLE handle);

}  // namespace win::backend
