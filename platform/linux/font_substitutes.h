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

}  // namespace win::backend
