#pragma once
// The one font family of the run: the first of six Chinese-desktop families the machine has.
#include <string>

#include "base/threads/singleton.h"
#include "platform/gdi.h"

class CFontChooser : public CSingletonT<CFontChooser> {
 public:
  CFontChooser() = default;
  ~CFontChooser();

  // Chooses on the first call; later calls return the same font.
  win::HFONT Choose();
  const std::u16string& GetFamily() const { return family_; }
  unsigned FoundFamilies() const { return found_; }

  // Bit of each candidate, in priority order (highest first).
  static constexpr int kCandidateCount = 6;
  static const char16_t* const kCandidates[kCandidateCount];

 private:
  unsigned found_ = 0;
  std::u16string family_;
  win::HFONT font_ = nullptr;
  bool chosen_ = false;
};
