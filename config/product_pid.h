#pragma once
#include <string>

// The string value "PID" of `keyPath` under HKEY_CURRENT_USER (perUser) or, in the 32-bit view,
// HKEY_LOCAL_MACHINE; empty when it cannot be read.
std::u16string ReadProductPid(const std::u16string& keyPath, bool perUser);
