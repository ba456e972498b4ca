#pragma once
// The engine's strings are wchar_t, UTF-32 on this system; the interface's strings are UTF-16.
#include <cstddef>
#include <string>
#include <string_view>

namespace sevenzip {

// Code points beyond Unicode become U+FFFD; lone surrogate units pass through unchanged, so a name
// the engine hands over unit by unit comes out as it was stored.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

}  // namespace sevenzip
