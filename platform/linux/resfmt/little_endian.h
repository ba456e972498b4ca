#pragma once
// Little-endian words and DWORD alignment, as the resource formats store them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace win::backend::resfmt {

inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
inline void Align4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}
inline std::size_t Aligned4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
// The caller checks that the bytes are there.
inline std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

}  // namespace win::backend::resfmt
