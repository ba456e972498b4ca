#pragma once
// The backend's two ways of failing: a BOOL or handle call sets the thread's last error and
// returns its failure value; a status call passes the first failing status up unchanged.
#include "platform/error.h"
#include "platform/handle.h"
#include "platform/types.h"

namespace win::backend {

inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

inline HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace win::backend

// Returns the status of `expr` from the calling function unless it is ERROR_SUCCESS.
#define RETURN_ON_ERROR(expr)                                    \
  do {                                                           \
    if (const auto status_ = (expr); status_ != ERROR_SUCCESS) { \
      return status_;                                            \
    }                                                            \
  } while (0)
