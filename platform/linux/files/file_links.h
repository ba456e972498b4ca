#pragma once
// Links in the machine's file system (symbolic links and junctions) are host symbolic links; a
// folder link's host target ends with "/" so that it stays a folder link while its target is
// missing.
#include <filesystem>
#include <optional>

#include "platform/types.h"

namespace win::backend {

// The attributes of a link as Windows reports them for the link itself (REPARSE_POINT with
// DIRECTORY or ARCHIVE), or nullopt when `host` is not a link.
std::optional<DWORD> LinkAttributes(const std::filesystem::path& host);

}  // namespace win::backend
