#pragma once
// The machine's font-name mapping: the values of
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes, name -> target family.
// Either side may carry a ",charset" suffix.
#include <string>
#include <vector>

namespace win::backend {

struct FontSubstitute {
  std::u16string name;
  std::u16string target;
};

// Read afresh on every call: fonts are resolved when made, not on every drawing call.
std::vector<FontSubstitute> ReadFontSubstitutes();

// Adds (or replaces) mappings in the machine's registry; false when the key cannot be written.
bool WriteFontSubstitutes(const std::vector<FontSubstitute>& substitutes);

// The Windows family names a Chinese desktop offers, mapped onto the fonts this system installs
// (the CJK family for the Chinese faces, the Latin sans family for Tahoma). For new machines.
std::vector<FontSubstitute> StandardFontSubstitutes();

}  // namespace win::backend
