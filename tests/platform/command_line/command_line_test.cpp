#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "platform/module.h"
#include "tests/support/temp_machine.h"

namespace {

using Args = std::vector<std::u16string>;

TEST(CommandLineToArgvWTest, SplitsByTheWindowsRules) {
  const struct {
    std::u16string line;
    Args args;
  } cases[] = {
      // The program name: no escapes, a quoted one ends at the next quote.
      {u"prog a b", {u"prog", u"a", u"b"}},
      {uR"("C:\Program Files\x.exe" a)", {uR"(C:\Program Files\x.exe)", u"a"}},
      {uR"(C:\dir\\"x a)", {uR"(C:\dir\\"x)", u"a"}},
      {uR"("/K " /S)", {u"/K ", u"/S"}},
      {uR"("unterminated name)", {u"unterminated name"}},
      {u"  /K", {u"", u"/K"}},
      {u"p\x0001rest", {u"p", u"\x0001rest"}},
      // Later arguments.
      {u"p \t a\t\tb   ", {u"p", u"a", u"b"}},
      {uR"(p "a b" c)", {u"p", u"a b", u"c"}},
      {uR"(p a"b c"d)", {u"p", u"ab cd"}},
      {uR"(p a\\b)", {u"p", uR"(a\\b)"}},
      {uR"(p a\"b)", {u"p", u"a\"b"}},
      {uR"(p a\\"b c")", {u"p", uR"(a\b c)"}},
      {uR"(p a\\\"b)", {u"p", uR"(a\"b)"}},
      {uR"(p "C:\temp\" x y)", {u"p", uR"(C:\temp" x y)"}},
      {uR"(p "C:\temp\\" x)", {u"p", uR"(C:\temp\)", u"x"}},
      // Inside quotes "" is one quote and ends the quoted part.
      {uR"(p "a""b" c)", {u"p", uR"(a"b c)"}},
      {uR"(exe "two"" next)", {u"exe", uR"(two")", u"next"}},
      {uR"(Uninstall.exe "/CHK=x"" /S)", {u"Uninstall.exe", uR"(/CHK=x")", u"/S"}},
      {uR"(p "" x)", {u"p", u"", u"x"}},
      {uR"(p /CHK="a=b" /S)", {u"p", u"/CHK=a=b", u"/S"}},
      {uR"(p "open)", {u"p", u"open"}},
  };
  for (const auto& c : cases) {
    const Args got = win::CommandLineToArgvW(c.line);
    EXPECT_EQ(got, c.args) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(CommandLineToArgvWTest, EmptyLineNamesTheRunningProgram) {
  testing_support::TempMachine machine;
  char16_t self[win::MAX_PATH] = {};
  ASSERT_GT(win::GetModuleFileNameW(nullptr, self, win::MAX_PATH), 0u);
  EXPECT_EQ(win::CommandLineToArgvW(u""), Args{self});
  EXPECT_EQ(win::CommandLineToArgvW(u" "), (Args{u""}));  // white space is not an empty line
}

}  // namespace

namespace {

TEST(QuoteCommandLineArgument, SplittingGivesEveryArgumentBack) {
  const std::u16string args[] = {u"",   u"plain",   u"a b", u"tab\tx", u"x\\\"y", u"tail\\", u"C:\\dir with space\\",
                                 u"\"", u"\\\\\"\\"};
  for (const auto& arg : args) {
    const auto split = win::CommandLineToArgvW(u"prog.exe " + win::QuoteCommandLineArgument(arg));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1], arg);
  }
  EXPECT_EQ(win::QuoteCommandLineArgument(u"plain"), u"plain");
}

}  // namespace
