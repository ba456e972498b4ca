#pragma once
// Extraction of a 7z archive file into a folder through the archive library's interfaces.
#include <string>

#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// Output larger than this in total is taken for a damaged archive and stops the extraction.
inline constexpr UInt64 kMaxExtractedBytes = 256ull << 20;

// Whether an item path stays below the output folder: relative, no "..", no drive or stream
// colon. `relative` receives the path with empty and "." components dropped.
bool SafeItemPath(const std::u16string& itemPath, std::u16string& relative);

// 0 when every item was extracted, -1 otherwise. `create` is the library's CreateObject.
int ExtractWith(CreateObjectFunc create, const char16_t* archivePath, const char16_t* outFolder);

}  // namespace sevenzip
