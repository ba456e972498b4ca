#pragma once
// The 7z format handler of "7z.dll": reads an archive through the caller's input stream.
#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// A new handler with one reference held by the caller; null when out of memory.
IInArchive* NewSevenZipArchiveReader();

}  // namespace sevenzip
