#include "platform/linux/trust/signature_block.h"

#include <cstring>

#include "platform/linux/resfmt/little_endian.h"

namespace win::backend::trust {

std::optional<SignatureBlock> FindSignatureBlock(std::span<const std::uint8_t> file) {
  if (file.size() < kTrailerSize) return std::nullopt;
  const std::uint8_t* trailer = file.data() + file.size() - kTrailerSize;
  if (std::memcmp(trailer + 4, kTrailerMagic, kTrailerMagicSize) != 0) return std::nullopt;
  const std::size_t cmsSize = resfmt::Get32(std::span(trailer, 4), 0);
  const std::size_t room = file.size() - kTrailerSize;
  if (cmsSize == 0 || cmsSize > room) return std::nullopt;
  const std::size_t contentSize = room - cmsSize;
  return SignatureBlock{file.first(contentSize), file.subspan(contentSize, cmsSize)};
}

std::span<const std::uint8_t> UnsignedContent(std::span<const std::uint8_t> file) {
  auto block = FindSignatureBlock(file);
  return block ? block->content : file;
}

std::vector<std::uint8_t> AppendSignatureBlock(std::span<const std::uint8_t> content,
                                               std::span<const std::uint8_t> cms) {
  std::vector<std::uint8_t> out;
  out.reserve(content.size() + cms.size() + kTrailerSize);
  out.insert(out.end(), content.begin(), content.end());
  out.insert(out.end(), cms.begin(), cms.end());
  resfmt::Put32(out, static_cast<std::uint32_t>(cms.size()));
  out.insert(out.end(), kTrailerMagic, kTrailerMagic + kTrailerMagicSize);
  return out;
}

}  // namespace win::backend::trust
