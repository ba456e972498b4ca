#pragma once
// Short texts kept unreadable at rest: Blowfish-ECB under a text key, then Base64.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Keys of the product data file and of the OEM host list.
inline constexpr char kProductDataKey[] = "5A1C09E3-7B2D-4F68-9E0A-3C4D5B6A7F81";
inline constexpr char kOemKey[] = "2E7B40C9-81F5-4D3A-A6C2-9B0E1D7F3A54";

// The plain bytes are zero-padded to whole blocks. Empty plain text or an empty key fails.
std::optional<std::string> EncryptString(std::string_view plain, std::string_view key);
std::optional<std::string> EncryptBytes(const void* bytes, std::size_t length, std::string_view key);

// Returns every decrypted byte, the zero fill included; readers take it as NUL-terminated
// text. Empty text, text that is not Base64 or not whole blocks, or an empty key fails.
std::optional<std::string> DecryptString(std::string_view base64, std::string_view key);

// UTF-16 forms: text and key go through UTF-8. The empty string means failure; the
// decrypted text ends at its first NUL.
std::u16string EncryptStringW(std::u16string_view plain, std::u16string_view key);
std::u16string DecryptStringW(std::u16string_view base64, std::u16string_view key);
