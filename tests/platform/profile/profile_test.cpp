#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;

const std::u16string kIni = u"C:\\Program Files (x86)\\Orvy\\config.set";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files (x86)\\Orvy", nullptr)); }
  void Put(const std::string& bytes) {
    std::ofstream(machine_.Host(kIni), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Contents() {
    std::ifstream in(machine_.Host(kIni), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"none",
                     DWORD size = 64) {
    WCHAR buffer[80];
    std::fill(std::begin(buffer), std::end(buffer), 0xBEEF);
    const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, size, kIni.c_str());
    EXPECT_EQ(buffer[size], 0xBEEF) << "wrote past the buffer";
    return std::u16string(buffer, n);
  }
  testing_support::TempMachine machine_;
};

const std::string kProduct =
    "; product settings\r\n"
    "[General]\r\n"
    "skin = blue \r\n"
    "\r\n"
    "[ auto_run ]\n"
    "  Open = 1\n"
    "quoted=\"  spaced  \"\n"
    "; trailing comment\n"
    "\n"
    "[other]\r\n"
    "x=y";

TEST_F(ProfileTest, ReadsValuesMatchedWithoutCaseOrBlanks) {
  Put(kProduct);
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"auto_run", u"open", u"1"},   {u"AUTO_RUN ", u" OPEN", u"1"},
      {u"general", u"skin", u"blue"}, {u"auto_run", u"quoted", u"  spaced  "},
      {u"other", u"x", u"y"},         {u"auto_run", u"skin", u"none"},
      {u"missing", u"open", u"none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << std::string(c.key, c.key + 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Get(u"x", u"y", u"dflt   "), u"dflt");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Get(u"general", u"skin", u"", 3), u"bl");  // cut to size - 1
  EXPECT_EQ(Get(nullptr, nullptr), std::u16string(u"General\0auto_run\0other\0", 23));
  EXPECT_EQ(Get(u"auto_run", nullptr), std::u16string(u"Open\0quoted\0", 12));
  EXPECT_EQ(Get(nullptr, nullptr, u"", 12), std::u16string(u"General\0aut\0", 10 + 2).substr(0, 10));
}

TEST_F(ProfileTest, WritesChangeOnlyTheLinesTheyTouch) {
  struct Case {
    const char* what;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    std::string expected;
  };
  const Case cases[] = {
      {"replace in place", u"AUTO_RUN", u"open", u"0",
       "; product settings\r\n[General]\r\nskin = blue \r\n\r\n[ auto_run ]\n  Open =0\nquoted=\"  spaced  \"\n"
       "; trailing comment\n\n[other]\r\nx=y"},
      {"add after the last key", u"auto_run", u"new", u"v",
       "; product settings\r\n[General]\r\nskin = blue \r\n\r\n[ auto_run ]\n  Open = 1\nquoted=\"  spaced  \"\n"
       "new=v\r\n; trailing comment\n\n[other]\r\nx=y"},
      {"add to a last section without a line end", u"other", u"z", u"1",
       "; product settings\r\n[General]\r\nskin = blue \r\n\r\n[ auto_run ]\n  Open = 1\nquoted=\"  spaced  \"\n"
       "; trailing comment\n\n[other]\r\nx=y\r\nz=1\r\n"},
      {"new section at the end", u"新", u"键", u"值", kProduct + "\r\n[\xD0\xC2]\r\n\xBC\xFC=\xD6\xB5\r\n"},
      {"delete a key", u"general", u"SKIN", nullptr,
       "; product settings\r\n[General]\r\n\r\n[ auto_run ]\n  Open = 1\nquoted=\"  spaced  \"\n"
       "; trailing comment\n\n[other]\r\nx=y"},
      {"delete a section", u"auto_run", nullptr, nullptr,
       "; product settings\r\n[General]\r\nskin = blue \r\n\r\n[other]\r\nx=y"},
  };
  for (const auto& c : cases) {
    Put(kProduct);
    EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni.c_str())) << c.what;
    EXPECT_EQ(Contents(), c.expected) << c.what;
  }
}

TEST_F(ProfileTest, KeepsBytesTheCodePageCannotDecode) {
  const std::string odd = "[a]\r\nk=\x81\x20\xFF junk\r\n[auto_run]\r\nopen=1\r\n";
  Put(odd);
  ASSERT_TRUE(WritePrivateProfileStringW(u"auto_run", u"open", u"0", kIni.c_str()));
  EXPECT_EQ(Contents(), "[a]\r\nk=\x81\x20\xFF junk\r\n[auto_run]\r\nopen=0\r\n");
}

TEST_F(ProfileTest, AMissingFileIsCreatedInTheAnsiCodePage) {
  SetLastError(0xdeadbeef);
  EXPECT_TRUE(WritePrivateProfileStringW(u"auto_run", u"open", nullptr, kIni.c_str()));
  EXPECT_EQ(GetFileAttributesW(kIni.c_str()), INVALID_FILE_ATTRIBUTES);  // nothing to delete: no file
  ASSERT_TRUE(WritePrivateProfileStringW(u"auto_run", u"open", u"壁纸", kIni.c_str()));
  EXPECT_EQ(Contents(), "[auto_run]\r\nopen=\xB1\xDA\xD6\xBD\r\n");
  EXPECT_EQ(Get(u"auto_run", u"open"), u"壁纸");
}

TEST_F(ProfileTest, AUtf16FileStaysUtf16) {
  const std::u16string body = u"[auto_run]\r\nopen=1\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : body) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  Put(bytes);
  ASSERT_TRUE(WritePrivateProfileStringW(u"auto_run", u"open", u"零", kIni.c_str()));
  std::string expected = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[auto_run]\r\nopen=零\r\n"))
    expected += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(Get(u"auto_run", u"open"), u"零");
}

TEST_F(ProfileTest, WriteFailuresAreTheFileLayers) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\No such folder\\config.set"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  Put("[s]\r\nk=1\r\n");
  ASSERT_TRUE(SetFileAttributesW(kIni.c_str(), FILE_ATTRIBUTE_READONLY));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"2", kIni.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Contents(), "[s]\r\nk=1\r\n");
}

}  // namespace
