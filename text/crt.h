#pragma once
// The C-runtime behaviours the program relies on, over UTF-16 text.
#include <string>
#include <string_view>

namespace text {

// setlocale(LC_ALL, name) as the Windows C runtime reads it: "chs" (and the names it aliases)
// selects code page 936, "C" the plain C locale. Returns false for a name it does not know,
// leaving the locale unchanged. The locale is process-wide, as the C runtime's is.
bool CrtSetLocale(std::u16string_view name);
// Code page of the current C-runtime locale; 0 in the "C" locale (bytes map to the same code units).
unsigned CrtCodePage();

// _wcsupr_s: in the "C" locale only a-z change; under a real locale every letter with a
// simple upper-case mapping does. Surrogate units are left alone.
std::u16string CrtUpper(std::u16string_view s);
char16_t CrtToUpper(char16_t c);
char16_t CrtToLower(char16_t c);

// iswspace of the Windows C runtime.
bool CrtIsSpace(char16_t c);
std::u16string TrimSpace(std::u16string_view s);

// _wtoi / atoi: leading white space, optional sign, decimal digits; clamps to INT_MIN/INT_MAX
// on overflow as the Universal CRT does; 0 when no digits.
int WToI(std::u16string_view s);
int AToI(std::string_view s);

// Ordinal comparison ignoring case (CompareStringOrdinal with bIgnoreCase), locale-independent.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }
// Upper case for ordinal case-insensitive matching (file names, registry names).
char16_t OrdinalUpper(char16_t c);
std::u16string OrdinalUpper(std::u16string_view s);

}  // namespace text
