#pragma once
// The 7z handler of "7z.dll": 7-Zip's own handler behind a thin layer that turns its strings into
// the interface's and keeps its memory use within what the archive can justify.
#include <memory>

#include "config/archive/sevenzip_api.h"
#include "config/sevenzip_dll/host_engine.h"

namespace sevenzip {

// A new handler with one reference held by the caller; null when the engine cannot make one.
IInArchive* NewHostArchive(std::shared_ptr<const HostEngine> engine);

}  // namespace sevenzip
