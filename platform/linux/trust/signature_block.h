#pragma once
// Where a signed file keeps its signature: the content, then the DER CMS SignedData (detached,
// over the content), then a fixed trailer of 26 bytes: the CMS length (4 bytes, little-endian)
// and the text "~Orvy code signature~\n". Loaders ignore bytes after the image, so a signed
// program still runs and a signed library still loads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace win::backend::trust {

inline constexpr char kTrailerMagic[] = "~Orvy code signature~\n";
inline constexpr std::size_t kTrailerMagicSize = sizeof(kTrailerMagic) - 1;
inline constexpr std::size_t kTrailerSize = 4 + kTrailerMagicSize;

struct SignatureBlock {
  std::span<const std::uint8_t> content;  // the signed bytes: the file up to the CMS
  std::span<const std::uint8_t> cms;      // the DER SignedData
};

// The block of a signed file, or nullopt when the file ends in no trailer or the trailer's length
// does not fit inside the file (an empty CMS included). Both spans lie inside `file`.
std::optional<SignatureBlock> FindSignatureBlock(std::span<const std::uint8_t> file);

// The part of `file` a new signature covers: everything before an existing block.
std::span<const std::uint8_t> UnsignedContent(std::span<const std::uint8_t> file);

// content + cms + trailer. The CMS must be shorter than 4 GiB.
std::vector<std::uint8_t> AppendSignatureBlock(std::span<const std::uint8_t> content,
                                               std::span<const std::uint8_t> cms);

}  // namespace win::backend::trust
