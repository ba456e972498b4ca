#pragma once
// Conversions between the program's UTF-16 text and byte encodings, shaped after
// MultiByteToWideChar / WideCharToMultiByte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

inline constexpr unsigned kCodePageAnsi = 0;  // CP_ACP: the process's ANSI code page
inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageLatin1 = 1252;

// Invalid input becomes U+FFFD, as the Windows converters do without MB_ERR_INVALID_CHARS.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict forms: nullopt on any invalid sequence.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8);

// Any code page iconv knows by its Windows number (65001, 936, 1252, 437, ...).
// kCodePageAnsi means the ANSI code page of the machine, which is 936 here.
// Characters the code page cannot hold become '?' (the Windows default char).
std::optional<std::u16string> BytesToUtf16(unsigned codePage, std::string_view bytes);
std::optional<std::string> Utf16ToBytes(unsigned codePage, std::u16string_view text);

// Windows code page number of the running machine's ANSI code page.
unsigned AnsiCodePage();

}  // namespace text
