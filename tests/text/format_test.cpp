#include "text/format.h"

#include <gtest/gtest.h>

#include "text/crt.h"

namespace {

using text::FormatW;

TEST(Format, Conversions) {
  const std::u16string wide = u"卸载";
  EXPECT_EQ(FormatW(u"%s|%s|%S", wide, u"lit", "narrow"), u"卸载|lit|narrow");
  EXPECT_EQ(FormatW(u"%d %i %u %lu", -5, 7, 4000000000u, 12ul), u"-5 7 4000000000 12");
  EXPECT_EQ(FormatW(u"%x %X %08X %#x", 255, 255, 0xBEEF, 16), u"ff FF 0000BEEF 0x10");
  EXPECT_EQ(FormatW(u"%c%c%%", u'中', 'a'), u"中a%");
  EXPECT_EQ(FormatW(u"%04d-%02d-%02d %02d:%02d:%02d ", 2026, 1, 2, 3, 4, 5), u"2026-01-02 03:04:05 ");
  EXPECT_EQ(FormatW(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd"), u"[   ab][ab   ][ab]");
  EXPECT_EQ(FormatW(u"[%*d][%-4d][%+d][%05d]", 4, 7, 3, 9, -42), u"[   7][3   ][+9][-0042]");
  EXPECT_EQ(FormatW(u"%I64d %lld %llu", -1LL << 40, 5LL, 18446744073709551615ULL),
            u"-1099511627776 5 18446744073709551615");
  EXPECT_EQ(FormatW(u"%.2f", 2.345), u"2.35");
}

TEST(Format, IntegersReadAs32BitsUnlessAskedFor64) {
  EXPECT_EQ(FormatW(u"%u", -1), u"4294967295");
  EXPECT_EQ(FormatW(u"%x", -1), u"ffffffff");
  EXPECT_EQ(FormatW(u"%d", 0x1'0000'0005LL), u"5");
  EXPECT_EQ(FormatW(u"%hd", 65535), u"-1");
}

TEST(Format, NullTextPrintsNull) {
  const char16_t* none = nullptr;
  EXPECT_EQ(FormatW(u"<%s>", none), u"<(null)>");
}

TEST(Format, MismatchesFailInsteadOfMisreading) {
  EXPECT_FALSE(text::TryFormat(u"%d", u"text"));
  EXPECT_FALSE(text::TryFormat(u"%s", 5));
  EXPECT_FALSE(text::TryFormat(u"%s %s", u"one"));
  EXPECT_FALSE(text::TryFormat(u"%n", 1));
  EXPECT_FALSE(text::TryFormat(u"trailing %"));
  EXPECT_EQ(FormatW(u"%s", 5), u"");
}

TEST(Format, PercentInArgumentsIsNotReinterpreted) { EXPECT_EQ(FormatW(u"url=%s", u"a%20b%s"), u"url=a%20b%s"); }

TEST(Format, BoundedCountsUtf16Units) {
  const std::u16string s511(511, u'中');
  EXPECT_TRUE(text::FormatBounded(511, u"%s", s511));
  EXPECT_FALSE(text::FormatBounded(511, u"%s!", s511));
  // A character outside the BMP counts two units.
  EXPECT_FALSE(text::FormatBounded(1, u"%s", u"\U0001F600"));
}

TEST(Format, NarrowArgumentsUseTheCrtCodePage) {
  text::CrtSetLocale(u"chs");
  EXPECT_EQ(FormatW(u"%S", "\xD0\xB6\xD4\xD8"), u"卸载");
  text::CrtSetLocale(u"C");
  EXPECT_EQ(FormatW(u"%S", "\xE9"), u"\u00e9");
}

}  // namespace
