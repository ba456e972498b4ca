#include "text/crt.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class CrtLocale : public ::testing::Test {
 protected:
  void TearDown() override { text::CrtSetLocale(u"C"); }
};

TEST_F(CrtLocale, UpperCaseFollowsTheLocale) {
  ASSERT_TRUE(text::CrtSetLocale(u"C"));
  EXPECT_EQ(text::CrtUpper(u"/readyUninstall é"), u"/READYUNINSTALL é");
  ASSERT_TRUE(text::CrtSetLocale(u"chs"));
  EXPECT_EQ(text::CrtCodePage(), 936u);
  EXPECT_EQ(text::CrtUpper(u"/readyUninstall é ω 中"), u"/READYUNINSTALL É Ω 中");
}

TEST_F(CrtLocale, UnknownLocaleIsRefusedAndKeepsTheOld) {
  ASSERT_TRUE(text::CrtSetLocale(u"chs"));
  EXPECT_FALSE(text::CrtSetLocale(u"klingon"));
  EXPECT_EQ(text::CrtCodePage(), 936u);
}

TEST(Crt, TrimUsesWideSpaceClasses) {
  EXPECT_EQ(text::TrimSpace(u" \t\r\n/K \u3000"), u"/K");
  EXPECT_EQ(text::TrimSpace(u"   "), u"");
  EXPECT_EQ(text::TrimSpace(u"a b"), u"a b");
}

TEST(Crt, IntegerParsingAsTheCRuntime) {
  struct Case {
    std::u16string in;
    int out;
  };
  const Case cases[] = {
      {u"42", 42},
      {u"  -17xyz", -17},
      {u"+8", 8},
      {u"", 0},
      {u"abc", 0},
      {u"2147483647", INT_MAX},
      {u"2147483648", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"-99999999999999999999", INT_MIN},
      {u"\t 12 34", 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::WToI(c.in), c.out);
    std::string narrow(c.in.begin(), c.in.end());
    EXPECT_EQ(text::AToI(narrow), c.out);
  }
}

TEST(Crt, OrdinalCaseInsensitiveCompare) {
  EXPECT_TRUE(text::EqualsNoCase(u"Program Files", u"PROGRAM files"));
  EXPECT_FALSE(text::EqualsNoCase(u"abc", u"abd"));
  EXPECT_LT(text::CompareNoCase(u"abc", u"ABCD"), 0);
  EXPECT_TRUE(text::EqualsNoCase(u"ÉCOLE", u"école"));
}

}  // namespace
