#pragma once
// How much working memory a decoder may take: 7-Zip allocates a coder's whole declared dictionary
// or model up front, so a few damaged bytes could make it ask for gigabytes. A coder may have what
// its folder's output can use, and that output no more than its packed bytes can plausibly hold.
#include <string_view>

#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// Up to this every request is granted: the default dictionaries and models of the common 7z
// writers, which unlike 7-Zip do not shrink them for small data.
inline constexpr UInt64 kFreeWorkingMemory = 16ull << 20;
// The program never extracts more than 256 MiB, so no decoder needs more.
inline constexpr UInt64 kMaxWorkingMemory = 256ull << 20;
// No standard method expands data more than this on real input (LZMA peaks near 1:8000 on zeros,
// where 7-Zip also shrinks its dictionary to the data).
inline constexpr UInt64 kMaxExpansion = 1ull << 13;

enum class CoderKind { kOther, kDictionary, kModel };

// The working memory allowed for one coder of a folder that declares `declaredOutput` bytes and
// occupies `packedBytes` of the file.
UInt64 AllowedWorkingMemory(CoderKind kind, UInt64 declaredOutput, UInt64 packedBytes);

// Whether every coder named in 7-Zip's method text of a folder ("BCJ2 LZMA2:24 LZMA:20",
// "PPMD:o6:mem1536m", "LZMA:1536m") stays within its allowance. Unknown names need nothing.
bool MethodsFitBudget(std::u16string_view methods, UInt64 declaredOutput, UInt64 packedBytes);

}  // namespace sevenzip
