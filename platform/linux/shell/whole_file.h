#pragma once
// Whole-file reads and writes through the machine's file API, so that sharing, read-only files
// and missing folders fail as they do for any program. Results are Win32 error codes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace win::backend {

DWORD ReadWholeFile(const std::u16string& path, std::vector<std::uint8_t>& bytes);
// Replaces the file's contents (creating it when missing).
DWORD WriteWholeFile(const std::u16string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace win::backend
