#pragma once
// One synchronous form post through the HTTP library.
#include <string>

#include "platform/handle.h"
#include "platform/types.h"

// Posts one field to `url` and waits at most `timeoutMs` (and, when given, until `extra` is
// signalled). True, with the answer copied, only when the request ended with an answer in time.
bool PostAndWait(const std::u16string& url, const std::u16string& name, const std::u16string& value,
                 std::string& answer, win::DWORD timeoutMs, win::HANDLE extra = nullptr);
