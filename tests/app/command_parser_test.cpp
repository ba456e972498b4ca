#include "app/command_parser.h"

#include <gtest/gtest.h>

#include "text/crt.h"

namespace {

std::u16string ValueOf(const CCommandParser& parser, std::u16string_view name) {
  std::u16string value = u"<absent>";
  parser.GetSwitchValue(name, value);
  return value;
}

TEST(CommandParserTest, NamesMatchWithoutCaseValuesKeepTheirs) {
  CCommandParser parser;
  EXPECT_EQ(parser.Parse(u"/readyUninstall /Chk=AbC=dE=="), 1);
  EXPECT_TRUE(parser.HasSwitch(u"/READYUNINSTALL"));
  EXPECT_TRUE(parser.HasSwitch(u"/readyuninstall"));
  EXPECT_EQ(ValueOf(parser, u"/CHK"), u"AbC=dE==");   // only the first "=" splits
  EXPECT_FALSE(parser.HasSwitch(u"READYUNINSTALL"));  // the slash is part of the name
}

TEST(CommandParserTest, ArgumentsBecomeTrimmedNamesAndValues) {
  const struct {
    std::u16string line;
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {uR"(" /K " /S)", u"/K", u""},  // spaces inside quotes are trimmed
      {uR"(x "/K  ")", u"/K", u""},
      {uR"(x " /V = a b ")", u"/V", u"a b"},
      {uR"(x /V=\"quoted\")", u"/V", u"quoted"},  // one quote off each end
      {uR"(x /V=\"\"two\"\")", u"/V", u"\"two\""},
      {uR"(x /V=\")", u"/V", u""},  // a lone quote
      {uR"(x /V=\"open)", u"/V", u"open"},
      {uR"(x /V=)", u"/V", u""},
      {uR"(x =v)", u"", u"v"},  // empty name
      {uR"(x "")", u"", u""},
  };
  for (const auto& c : cases) {
    CCommandParser parser;
    parser.Parse(c.line);
    EXPECT_TRUE(parser.HasSwitch(c.name)) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(ValueOf(parser, c.name), c.value) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(CommandParserTest, LastOccurrenceWinsAndReparseStartsOver) {
  CCommandParser parser;
  parser.Parse(u"/S=one /x /s=two");
  EXPECT_EQ(ValueOf(parser, u"/S"), u"two");
  parser.Parse(u"/K");
  EXPECT_FALSE(parser.HasSwitch(u"/S"));
  EXPECT_TRUE(parser.HasSwitch(u"/K"));
  std::u16string untouched = u"keep";
  EXPECT_FALSE(parser.GetSwitchValue(u"/S", untouched));
  EXPECT_EQ(untouched, u"keep");
}

TEST(CommandParserTest, SilentBySlashZOrSlashS) {
  const struct {
    const char16_t* line;
    bool silent;
  } cases[] = {
      {u"/s", true},      {u"/READYUNINSTALL /Z", true}, {u"/z=0", true}, {u"S Z", false},
      {u"/K /SS", false}, {u"/READYUNINSTALL", false},
  };
  for (const auto& c : cases) {
    CCommandParser parser;
    parser.Parse(c.line);
    const std::u16string line = c.line;
    EXPECT_EQ(parser.IsSilent(), c.silent) << std::string(line.begin(), line.end());
  }
}

TEST(CommandParserTest, TheProcessWideParserIsOneObject) {
  CCommandParser* parser = CCommandParser::GetInstance();
  ASSERT_NE(parser, nullptr);
  parser->Parse(u"/READYUNINSTALL /K");
  EXPECT_EQ(CCommandParser::GetInstance(), parser);
  EXPECT_TRUE(CCommandParser::GetInstance()->HasSwitch(u"/K"));
}

TEST(CommandParserTest, UpperCasingFollowsTheRuntimeLocale) {
  CCommandParser parser;
  ASSERT_TRUE(text::CrtSetLocale(u"C"));
  parser.Parse(u"/\u00e9t\u00e9");
  EXPECT_TRUE(parser.HasSwitch(u"/\u00e9T\u00e9"));  // only a-z change in "C"
  EXPECT_FALSE(parser.HasSwitch(u"/\u00c9T\u00c9"));

  ASSERT_TRUE(text::CrtSetLocale(u"chs"));
  parser.Parse(u"/\u00e9t\u00e9");
  EXPECT_TRUE(parser.HasSwitch(u"/\u00c9T\u00c9"));
  EXPECT_TRUE(parser.HasSwitch(u"/\u00e9t\u00e9"));
  ASSERT_TRUE(text::CrtSetLocale(u"C"));
}

}  // namespace
