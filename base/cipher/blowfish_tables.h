#pragma once
#include <cstddef>
#include <cstdint>

namespace blowfish_tables {

inline constexpr std::size_t kPWords = 18;
inline constexpr std::size_t kSWords = 4 * 256;

// P-array followed by the four S-boxes, before any key is mixed in.
extern const std::uint32_t kInitialWords[kPWords + kSWords];

}  // namespace blowfish_tables
