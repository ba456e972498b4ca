#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/files/wildcard.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

void WriteHost(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> List(const std::u16string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return {"<error " + std::to_string(GetLastError()) + ">"};
  do names.push_back(text::Utf16ToUtf8(data.cFileName));
  while (FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

using Names = std::vector<std::string>;

TEST(Wildcards, DosRules) {
  struct Case {
    std::u16string name, pattern;
    bool matches;
  };
  const Case cases[] = {
      {u"a.tmp", u"*.tmp", true},
      {u"A.TMP", u"*.tmp", true},
      {u"a.tmp.bak", u"*.tmp", false},
      {u"a.tmpx", u"*.tmp", false},
      {u"noext", u"*.*", true},
      {u"noext", u"*.", true},
      {u"a.b", u"*.", false},
      {u"zvk1A2B.tmp", u"zvk????.tmp", true},
      {u"zvk1A2.tmp", u"zvk????.tmp", true},
      {u"zvk1A2BC.tmp", u"zvk????.tmp", false},
      {u"file", u"file.*", true},
      {u"a", u"a?", true},
      {u"ab", u"a?", true},
      {u"abc", u"a?", false},
      {u"x.dat", u"?.dat", true},
      {u"Uninstall.exe", u"uninstall.EXE", true},
      {u".", u"*", true},
      {u"..", u"*.*", true},
      {u".", u"*.tmp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backend::MatchesFilePattern(c.name, c.pattern), c.matches)
        << text::Utf16ToUtf8(c.name) << " ~ " << text::Utf16ToUtf8(c.pattern);
  }
}

TEST(FindFiles, ListsDotsNamesInOrderAndEverythingElse) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\dir\\b.txt"), "12345");
  WriteHost(machine.Host(u"C:\\dir\\A.tmp"));
  WriteHost(machine.Host(u"C:\\dir\\c.TMP"));
  WriteHost(machine.Host(u"C:\\dir\\.hidden"));
  WriteHost(machine.Host(u"C:\\dir\\sub\\inner.txt"));
  EXPECT_EQ(List(u"C:\\dir\\*"), (Names{".", "..", ".hidden", "A.tmp", "b.txt", "c.TMP", "sub"}));
  EXPECT_EQ(List(u"c:\\DIR\\*.*"), (Names{".", "..", ".hidden", "A.tmp", "b.txt", "c.TMP", "sub"}));
  EXPECT_EQ(List(u"C:\\dir\\*.tmp"), (Names{"A.tmp", "c.TMP"}));
  EXPECT_EQ(List(u"C:\\dir\\?.txt"), (Names{"b.txt"}));
  EXPECT_EQ(List(u"C:\\dir\\B.TXT"), (Names{"b.txt"}));  // no wildcard: the one file, in its stored case
  EXPECT_EQ(List(u"C:\\dir\\*.none"), (Names{"<error 2>"}));
  EXPECT_EQ(List(u"C:\\missing\\*"), (Names{"<error 3>"}));
  // The root of a drive has no "." or "..".
  const Names root = List(u"C:\\*");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front(), ".");
}

TEST(FindFiles, ReportsAttributesSizesAndTimes) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\d\\five.bin"), "12345");
  fs::create_directories(machine.Host(u"C:\\d\\folder"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\five.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  WIN32_FIND_DATAW data{};
  UniqueHandle h(FindFirstFileW(u"C:\\d\\five.bin", &data));
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D00000u);  // after 2015
  EXPECT_EQ(data.cAlternateFileName[0], u'\0');
  UniqueHandle d(FindFirstFileW(u"C:\\d\\folder", &data));
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(data.nFileSizeLow, 0u);
}

TEST(FindFiles, DeletingWhileListingVisitsEveryRemainingEntry) {
  testing_support::TempMachine machine;
  for (const char16_t* n : {u"1.txt", u"2.txt", u"3.txt", u"4.txt"}) {
    WriteHost(machine.Host(std::u16string(u"C:\\walk\\") + n));
  }
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW(u"C:\\walk\\*.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Names seen;
  do {
    seen.push_back(text::Utf16ToUtf8(data.cFileName));
    EXPECT_TRUE(DeleteFileW((u"C:\\walk\\" + std::u16string(data.cFileName)).c_str()));
    // A sibling deleted behind the listing's back is passed over, not reported.
    if (seen.size() == 1) fs::remove(machine.Host(u"C:\\walk\\3.txt"));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  EXPECT_EQ(seen, (Names{"1.txt", "2.txt", "4.txt"}));
  EXPECT_TRUE(fs::is_empty(machine.Host(u"C:\\walk")));
}

TEST(FindFiles, BadHandlesAndPatterns) {
  testing_support::TempMachine machine;
  WIN32_FIND_DATAW data{};
  EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x4444), &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FindFirstFileW(u"C:\\Wind*\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(FindFirstFileW(u"C:\\Windows\\", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  const std::u16string tooLong = u"C:\\" + std::u16string(258, u'a') + u"\\*";
  EXPECT_EQ(FindFirstFileW(tooLong.c_str(), &data), INVALID_HANDLE_VALUE);
}

}  // namespace
