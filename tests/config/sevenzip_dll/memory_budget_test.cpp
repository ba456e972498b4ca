// The working memory 7z.dll lets a folder's coders have, read from 7-Zip's method text.
#include "config/sevenzip_dll/memory_budget.h"

#include <gtest/gtest.h>

#include "config/sevenzip_dll/wide_text.h"
#include "text/codepage.h"

namespace {

using sevenzip::MethodsFitBudget;
using sevenzip::UInt64;

constexpr UInt64 kMiB = 1ull << 20;

TEST(MemoryBudget, ReadsEveryCodersSizeAgainstTheFolder) {
  struct Case {
    const char16_t* methods;
    UInt64 output;
    UInt64 packed;
    bool fits;
  } cases[] = {
      // What 7-Zip writes: dictionaries and models shrunk to the data.
      {u"LZMA2:12", 18, 20, true},
      {u"PPMD:o6:mem16", 18, 20, true},
      {u"LZMA2:24", 100 * kMiB, 30 * kMiB, true},
      {u"BCJ2 LZMA2:24 LZMA:20:lc0:lp2 LZMA:20:lc0:lp2", 20 * kMiB, 8 * kMiB, true},
      {u"LZMA2:12 7zAES:19", 18, 48, true},
      {u"Copy", 4000 * kMiB, 4000 * kMiB, true},
      {u"", 0, 0, true},
      // Up to the free allowance whatever the data: other writers keep their default dictionaries.
      {u"LZMA:23", 6, 30, true},
      {u"LZMA:16m", 6, 30, true},
      {u"LZMA:17m", 6, 30, false},
      // Far beyond what the folder can use, in each of the ways 7-Zip prints a size.
      {u"LZMA:1536m", 18, 20, false},
      {u"LZMA2:32", 18, 20, false},
      {u"PPMD:o6:mem1536m", 18, 20, false},
      {u"PPMD:o32:mem1g", 18, 20, false},
      {u"BCJ2 LZMA2:24 LZMA:3g LZMA:20", 20 * kMiB, 8 * kMiB, false},
      // Declared output the packed bytes cannot hold does not earn memory.
      {u"LZMA2:26", 4000 * kMiB, 100, false},
      // Never more than the program would ever extract.
      {u"LZMA:512m", 4000 * kMiB, 4000 * kMiB, false},
      // A size this layer cannot read counts as too large.
      {u"LZMA:abc:24", 18, 20, true},  // only parameters that start with a digit are sizes
      {u"LZMA:24x", 100 * kMiB, 30 * kMiB, false},
      {u"LZMA:99", 100 * kMiB, 30 * kMiB, false},
      {u"PPMD:memz", 18, 20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MethodsFitBudget(c.methods, c.output, c.packed), c.fits) << text::Utf16ToUtf8(c.methods);
  }
}

TEST(WideText, CrossesBetweenUtf32AndUtf16) {
  // BMP, astral (a pair in UTF-16) and accented text both ways.
  const std::wstring wide = L"a\u00E9\u4E2D\U0001F600z";
  const std::u16string utf16 = u"a\u00E9\u4E2D\U0001F600z";
  EXPECT_EQ(sevenzip::WideToUtf16(wide), utf16);
  EXPECT_EQ(sevenzip::Utf16ToWide(utf16), wide);
  // A lone surrogate unit stays as it is; a value beyond Unicode becomes U+FFFD.
  const std::wstring odd = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(sevenzip::WideToUtf16(odd), (std::u16string{u'x', char16_t(0xD800), char16_t(0xFFFD)}));
  EXPECT_EQ(sevenzip::Utf16ToWide(std::u16string{char16_t(0xDC00), u'y'}),
            (std::wstring{static_cast<wchar_t>(0xDC00), L'y'}));
}

}  // namespace
