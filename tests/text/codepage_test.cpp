#include "text/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Utf8RoundTripsEveryPlane) {
  const std::u16string text = u"Orvy动态壁纸 \u00e9 \U0001F600 end";
  const std::string utf8 = text::Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "Orvy\xE5\x8A\xA8\xE6\x80\x81\xE5\xA3\x81\xE7\xBA\xB8 \xC3\xA9 \xF0\x9F\x98\x80 end");
  EXPECT_EQ(text::Utf8ToUtf16(utf8), text);
}

TEST(CodePage, InvalidUtf8BecomesReplacementAndStrictFails) {
  struct Case {
    std::string in;
    std::u16string lenient;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},          // truncated sequence
      {"\xC0\xAF", u"\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
      {"\xE5\x8A"
       "x",
       u"\uFFFDx"},  // broken in the middle resumes at the offender
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Utf8ToUtf16(c.in), c.lenient) << c.in;
    EXPECT_FALSE(text::Utf8ToUtf16Strict(c.in).has_value()) << c.in;
  }
}

TEST(CodePage, LoneSurrogateBecomesReplacementInUtf8) {
  const std::u16string s{u'a', static_cast<char16_t>(0xD800), u'b'};
  EXPECT_EQ(text::Utf16ToUtf8(s),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(CodePage, Gbk936RoundTrip) {
  const std::u16string text = u"卸载完成 ok";
  auto bytes = text::Utf16ToBytes(text::kCodePageGbk, text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "\xD0\xB6\xD4\xD8\xCD\xEA\xB3\xC9 ok");
  EXPECT_EQ(text::BytesToUtf16(936, *bytes), text);
  EXPECT_EQ(text::Utf16ToBytes(text::kCodePageAnsi, text), bytes);
}

TEST(CodePage, UnrepresentableCharactersBecomeQuestionMarks) {
  auto bytes = text::Utf16ToBytes(936, u"a\u0E01b");  // Thai has no place in GBK
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "a?b");
}

TEST(CodePage, UnknownCodePageFails) {
  EXPECT_FALSE(text::BytesToUtf16(12345, "abc"));
  EXPECT_FALSE(text::Utf16ToBytes(12345, u"abc"));
}

}  // namespace
