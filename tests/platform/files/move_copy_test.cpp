#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/module/image_hold.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

void WriteHost(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MoveFile, RenamesOnOneVolume) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\a\\one.txt"), "1");
  WriteHost(machine.Host(u"C:\\a\\two.txt"), "2");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\one.txt", FILE_ATTRIBUTE_READONLY));
  // A read-only file may be renamed; its attributes go with it.
  ASSERT_TRUE(MoveFileExW(u"C:\\a\\one.txt", u"C:\\a\\moved.txt", 0));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\a\\moved.txt")), "1");
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\moved.txt"), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\moved.txt", FILE_ATTRIBUTE_NORMAL));

  struct Case {
    const char16_t* from;
    const char16_t* to;
    DWORD flags;
    DWORD error;
  };
  const Case refused[] = {
      {u"C:\\a\\moved.txt", u"C:\\a\\two.txt", 0, ERROR_ALREADY_EXISTS},
      {u"C:\\a\\gone.txt", u"C:\\a\\x.txt", 0, ERROR_FILE_NOT_FOUND},
      {u"C:\\a\\moved.txt", u"C:\\nowhere\\x.txt", 0, ERROR_PATH_NOT_FOUND},
      {u"C:\\a\\moved.txt", u"C:\\a", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},  // onto a folder
      {u"C:\\a\\moved.txt", nullptr, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(MoveFileExW(c.from, c.to, c.flags)) << text::Utf16ToUtf8(c.from);
    EXPECT_EQ(GetLastError(), c.error) << text::Utf16ToUtf8(c.from);
  }
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\a\\two.txt")), "2");
  ASSERT_TRUE(MoveFileExW(u"C:\\a\\moved.txt", u"C:\\a\\TWO.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\a\\two.txt")), "1");  // replaced in place, old spelling kept
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\a\\moved.txt")));
  // Only the case changes.
  ASSERT_TRUE(MoveFileW(u"C:\\a\\two.txt", u"C:\\a\\Two.TXT"));
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\a\\Two.TXT")));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\a\\two.txt")));
  // A read-only target is not replaced.
  WriteHost(machine.Host(u"C:\\a\\ro.txt"), "ro");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\Two.TXT", u"C:\\a\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\a\\ro.txt")), "ro");
}

TEST(MoveFile, FoldersMoveWholeUnlessSomethingInsideIsOpen) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\tree\\sub\\f.txt"), "f");
  ASSERT_TRUE(MoveFileExW(u"C:\\tree", u"C:\\Users\\Admin\\AppData\\Local\\Temp\\{X}.tmp", 0));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\{X}.tmp\\sub\\f.txt")), "f");
  {
    testing_support::FileHeldByChild child(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\{X}.tmp\\sub\\f.txt", GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
    EXPECT_FALSE(MoveFileExW(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\{X}.tmp", u"C:\\back", 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_TRUE(MoveFileExW(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\{X}.tmp", u"C:\\back", 0));
  // Folders never cross volumes, not even with copying allowed.
  EXPECT_FALSE(MoveFileExW(u"C:\\back", u"D:\\back", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  // An existing folder is not replaced.
  fs::create_directories(machine.Host(u"C:\\other"));
  EXPECT_FALSE(MoveFileExW(u"C:\\back", u"C:\\other", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\back\\sub\\f.txt")));
}

TEST(MoveFile, AcrossVolumesOnlyByCopying) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\v\\f.txt"), "data");
  EXPECT_FALSE(MoveFileExW(u"C:\\v\\f.txt", u"D:\\f.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_FALSE(fs::exists(machine.Host(u"D:\\f.txt")));
  ASSERT_TRUE(MoveFileExW(u"C:\\v\\f.txt", u"D:\\f.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ReadHost(machine.Host(u"D:\\f.txt")), "data");
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\v\\f.txt")));
  // MoveFileW copies across volumes by itself.
  ASSERT_TRUE(MoveFileW(u"D:\\f.txt", u"C:\\v\\back.txt"));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\v\\back.txt")), "data");
}

TEST(MoveFile, OpenFilesAndRunningImages) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\m\\held.txt"));
  {
    testing_support::FileHeldByChild child(u"C:\\m\\held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
    EXPECT_FALSE(MoveFileExW(u"C:\\m\\held.txt", u"C:\\m\\away.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  {
    testing_support::FileHeldByChild child(u"C:\\m\\held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
    EXPECT_TRUE(MoveFileExW(u"C:\\m\\held.txt", u"C:\\m\\away.txt", 0));
  }
  // A running program may be renamed but neither deleted nor replaced.
  WriteHost(machine.Host(u"C:\\m\\app.exe"), "MZ");
  WriteHost(machine.Host(u"C:\\m\\new.exe"), "MZ2");
  auto running = backend::HoldImageLock(machine.Host(u"C:\\m\\app.exe"));
  ASSERT_TRUE(running);
  EXPECT_FALSE(MoveFileExW(u"C:\\m\\new.exe", u"C:\\m\\app.exe", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CopyFileW(u"C:\\m\\new.exe", u"C:\\m\\app.exe", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\m\\app.exe")), "MZ");
  EXPECT_TRUE(MoveFileExW(u"C:\\m\\app.exe", u"C:\\m\\old.tmp", 0));
  EXPECT_FALSE(DeleteFileW(u"C:\\m\\old.tmp"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(CopyFile, DataAttributesAndRefusals) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\src\\a.dll"), std::string(200000, 'q'));
  fs::permissions(machine.Host(u"C:\\src\\a.dll"), fs::perms::owner_all);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\src\\a.dll", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(CopyFileW(u"C:\\src\\a.dll", u"C:\\dst.dll", TRUE));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\dst.dll")), std::string(200000, 'q'));
  EXPECT_EQ(GetFileAttributesW(u"C:\\dst.dll"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(fs::last_write_time(machine.Host(u"C:\\dst.dll")), fs::last_write_time(machine.Host(u"C:\\src\\a.dll")));
  EXPECT_TRUE((fs::status(machine.Host(u"C:\\dst.dll")).permissions() & fs::perms::owner_exec) != fs::perms::none);

  WriteHost(machine.Host(u"C:\\plain.txt"), "new");
  struct Case {
    const char16_t* from;
    const char16_t* to;
    BOOL failIfExists;
    DWORD error;
  };
  const Case refused[] = {
      {u"C:\\plain.txt", u"C:\\dst.dll", TRUE, ERROR_FILE_EXISTS},
      {u"C:\\plain.txt", u"C:\\dst.dll", FALSE, ERROR_ACCESS_DENIED},  // hidden target
      {u"C:\\missing.txt", u"C:\\x.txt", FALSE, ERROR_FILE_NOT_FOUND},
      {u"C:\\src", u"C:\\x.txt", FALSE, ERROR_ACCESS_DENIED},
      {u"C:\\plain.txt", u"C:\\plain.txt", FALSE, ERROR_SHARING_VIOLATION},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(CopyFileW(c.from, c.to, c.failIfExists)) << text::Utf16ToUtf8(c.from);
    EXPECT_EQ(GetLastError(), c.error) << text::Utf16ToUtf8(c.from);
  }
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\plain.txt")), "new");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\dst.dll", FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(CopyFileW(u"C:\\plain.txt", u"C:\\dst.dll", FALSE));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\dst.dll")), "new");
}

TEST(CopyFile, SourceOpenForWritingElsewhereStillCopies) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\log.txt"), "lines");
  {
    // Another program writing its log, sharing read and write.
    testing_support::FileHeldByChild writer(u"C:\\log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_EQ(writer.OpenError(), ERROR_SUCCESS);
    ASSERT_TRUE(CopyFileW(u"C:\\log.txt", u"C:\\copy.txt", TRUE)) << GetLastError();
    EXPECT_EQ(ReadHost(machine.Host(u"C:\\copy.txt")), "lines");
  }
  {
    // One that shares nothing keeps the file from being copied.
    testing_support::FileHeldByChild exclusive(u"C:\\log.txt", GENERIC_WRITE, 0);
    ASSERT_EQ(exclusive.OpenError(), ERROR_SUCCESS);
    EXPECT_FALSE(CopyFileW(u"C:\\log.txt", u"C:\\copy2.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
}

TEST(TempFileName, CreatesFreeNamesWithPrefixAndHexDigitsWithoutLeadingZeros) {
  testing_support::TempMachine machine;
  WCHAR name[MAX_PATH];
  const std::u16string temp = u"C:\\Users\\Admin\\AppData\\Local\\Temp";
  std::set<std::u16string> seen;
  for (int i = 0; i < 3; ++i) {
    const UINT n = GetTempFileNameW(temp.c_str(), u"zvkextra", 0, name);
    ASSERT_NE(n, 0u);
    const std::string text = text::Utf16ToUtf8(name);
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(C:\\Users\\Admin\\AppData\\Local\\Temp\\zvk[1-9A-F][0-9A-F]{0,3}\.tmp)")))
        << text;
    EXPECT_TRUE(fs::is_regular_file(machine.Host(name)));
    EXPECT_EQ(fs::file_size(machine.Host(name)), 0u);
    EXPECT_TRUE(seen.insert(name).second);
  }
  // A given number only formats.
  EXPECT_EQ(GetTempFileNameW(u"C:\\x\\", u"ab", 0x1f, name), 0x1fu);
  EXPECT_EQ(text::Utf16ToUtf8(name), "C:\\x\\ab1F.tmp");
  EXPECT_EQ(GetTempFileNameW(u"C:\\x", u"abc", 2, name), 2u);
  EXPECT_EQ(text::Utf16ToUtf8(name), "C:\\x\\abc2.tmp");
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\x")));
  EXPECT_EQ(GetTempFileNameW(u"C:\\no such folder", u"zvk", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

}  // namespace
