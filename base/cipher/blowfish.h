#pragma once
// Blowfish (16 rounds, 64-bit blocks) with big-endian block words, in ECB or CBC mode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BlowfishCipher {
 public:
  static constexpr std::uint32_t kModeCbc = 1;
  static constexpr std::uint32_t kModeEcb = 0;  // any mode word other than 1 means ECB

  // The key's bytes are mixed in cyclically; only the first 72 can matter.
  // An empty key is refused.
  static std::optional<BlowfishCipher> Create(std::string_view key, std::uint32_t mode = kModeEcb);

  // ECB fills the tail with zero bytes up to a whole block (an aligned buffer is not
  // extended, an empty one stays empty); CBC pads with the count of added bytes and
  // always adds at least one. The chain starts from a zero block.
  std::string Encrypt(std::string_view plain) const;
  // Fails on a length that is not whole blocks. CBC drops its padding when the last byte
  // names a count of 1..8 and the byte that many places from the end holds it too.
  std::optional<std::string> Decrypt(std::string_view cipher) const;

  void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

  bool IsCbc() const { return mode_ == kModeCbc; }

 private:
  BlowfishCipher(std::string_view key, std::uint32_t mode);
  std::uint32_t F(std::uint32_t x) const;

  std::vector<std::uint32_t> p_;
  std::vector<std::uint32_t> s_;  // four boxes of 256 words, one after the other
  std::uint32_t mode_;
};
