#include "base/cipher/string_cipher.h"

#include "base/cipher/base64.h"
#include "base/cipher/blowfish.h"
#include "text/codepage.h"

std::optional<std::string> EncryptString(std::string_view plain, std::string_view key) {
  if (plain.empty()) return std::nullopt;
  auto cipher = BlowfishCipher::Create(key, BlowfishCipher::kModeEcb);
  if (!cipher) return std::nullopt;
  return Base64Encode(cipher->Encrypt(plain));
}

std::optional<std::string> EncryptBytes(const void* bytes, std::size_t length, std::string_view key) {
  if (bytes == nullptr) return std::nullopt;
  return EncryptString(std::string_view(static_cast<const char*>(bytes), length), key);
}

std::optional<std::string> DecryptString(std::string_view base64, std::string_view key) {
  if (base64.empty()) return std::nullopt;
  auto cipher = BlowfishCipher::Create(key, BlowfishCipher::kModeEcb);
  if (!cipher) return std::nullopt;
  auto bytes = Base64Decode(base64);
  if (!bytes || bytes->empty()) return std::nullopt;
  return cipher->Decrypt(*bytes);
}

std::u16string EncryptStringW(std::u16string_view plain, std::u16string_view key) {
  auto out = EncryptString(text::Utf16ToUtf8(plain), text::Utf16ToUtf8(key));
  return out ? text::Utf8ToUtf16(*out) : std::u16string();
}

std::u16string DecryptStringW(std::u16string_view base64, std::u16string_view key) {
  auto out = DecryptString(text::Utf16ToUtf8(base64), text::Utf16ToUtf8(key));
  if (!out) return std::u16string();
  return text::Utf8ToUtf16(std::string_view(out->c_str()));
}
