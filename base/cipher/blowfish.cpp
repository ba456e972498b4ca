#include "base/cipher/blowfish.h"

#include <utility>

#include "base/cipher/blowfish_tables.h"

namespace {

constexpr std::size_t kRounds = 16;
constexpr std::size_t kBlock = 8;

std::uint32_t LoadBig(const char* p) {
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void StoreBig(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

}  // namespace

std::optional<BlowfishCipher> BlowfishCipher::Create(std::string_view key, std::uint32_t mode) {
  if (key.empty()) return std::nullopt;
  return BlowfishCipher(key, mode);
}

BlowfishCipher::BlowfishCipher(std::string_view key, std::uint32_t mode)
    : p_(blowfish_tables::kInitialWords, blowfish_tables::kInitialWords + blowfish_tables::kPWords),
      s_(blowfish_tables::kInitialWords + blowfish_tables::kPWords,
         blowfish_tables::kInitialWords + blowfish_tables::kPWords + blowfish_tables::kSWords),
      mode_(mode) {
  std::size_t k = 0;
  for (std::uint32_t& word : p_) {
    std::uint32_t data = 0;
    for (int i = 0; i < 4; ++i) {
      data = (data << 8) | static_cast<unsigned char>(key[k]);
      k = (k + 1) % key.size();
    }
    word ^= data;
  }
  std::uint32_t left = 0, right = 0;
  for (std::size_t i = 0; i < p_.size(); i += 2) {
    EncipherBlock(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (std::size_t i = 0; i < s_.size(); i += 2) {
    EncipherBlock(left, right);
    s_[i] = left;
    s_[i + 1] = right;
  }
}

std::uint32_t BlowfishCipher::F(std::uint32_t x) const {
  const std::uint32_t* s = s_.data();
  std::uint32_t h = s[x >> 24] + s[256 + ((x >> 16) & 0xFF)];
  return (h ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

void BlowfishCipher::EncipherBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  for (std::size_t i = 0; i < kRounds; ++i) {
    l ^= p_[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[kRounds];
  l ^= p_[kRounds + 1];
  left = l;
  right = r;
}

void BlowfishCipher::DecipherBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  for (std::size_t i = kRounds + 1; i > 1; --i) {
    l ^= p_[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[1];
  l ^= p_[0];
  left = l;
  right = r;
}

std::string BlowfishCipher::Encrypt(std::string_view plain) const {
  std::string out(plain);
  if (IsCbc()) {
    std::size_t pad = kBlock - plain.size() % kBlock;
    out.append(pad, static_cast<char>(pad));
  } else if (out.size() % kBlock != 0) {
    out.append(kBlock - out.size() % kBlock, '\0');
  }
  std::uint32_t prevL = 0, prevR = 0;
  for (std::size_t off = 0; off < out.size(); off += kBlock) {
    char* block = out.data() + off;
    std::uint32_t l = LoadBig(block), r = LoadBig(block + 4);
    if (IsCbc()) {
      l ^= prevL;
      r ^= prevR;
    }
    EncipherBlock(l, r);
    prevL = l;
    prevR = r;
    StoreBig(block, l);
    StoreBig(block + 4, r);
  }
  return out;
}

std::optional<std::string> BlowfishCipher::Decrypt(std::string_view cipher) const {
  if (cipher.size() % kBlock != 0) return std::nullopt;
  std::string out(cipher);
  std::uint32_t prevL = 0, prevR = 0;
  for (std::size_t off = 0; off < out.size(); off += kBlock) {
    char* block = out.data() + off;
    const std::uint32_t cl = LoadBig(block), cr = LoadBig(block + 4);
    std::uint32_t l = cl, r = cr;
    DecipherBlock(l, r);
    if (IsCbc()) {
      l ^= prevL;
      r ^= prevR;
    }
    prevL = cl;
    prevR = cr;
    StoreBig(block, l);
    StoreBig(block + 4, r);
  }
  if (IsCbc() && !out.empty()) {
    const std::size_t pad = static_cast<unsigned char>(out.back());
    if (pad >= 1 && pad <= kBlock && static_cast<unsigned char>(out[out.size() - pad]) == pad)
      out.resize(out.size() - pad);
  }
  return out;
}
