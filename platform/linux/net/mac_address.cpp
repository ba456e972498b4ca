#include "platform/linux/net/mac_address.h"

namespace win::backend {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<BYTE, 6>> ParseMacAddress(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  std::array<BYTE, 6> out{};
  for (size_t i = 0; i < 6; ++i) {
    const int high = HexDigit(text[i * 3]);
    const int low = HexDigit(text[i * 3 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    if (i < 5 && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':') return std::nullopt;
    out[i] = static_cast<BYTE>(high * 16 + low);
  }
  return out;
}

}  // namespace win::backend
