#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/linux/module/image_hold.h"
#include "platform/shell_fileop.h"
#include "platform/shell_folders.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

void WriteHost(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

int ShellDelete(const std::u16string& list, FILEOP_FLAGS flags = 0x614) {
  std::u16string from = list;
  from.push_back(u'\0');  // the list ends with a second zero
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = flags;
  return SHFileOperationW(&op);
}

TEST(Guid, RandomVersionFourAndStringForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    GUID g{};
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
    seen.insert(text::Utf16ToUtf8(text));
  }
  EXPECT_EQ(seen.size(), 50u);
  for (const auto& s : seen) {
    EXPECT_TRUE(
        std::regex_match(s, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << s;
  }
  const GUID known{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  WCHAR text[39];
  ASSERT_EQ(StringFromGUID2(known, text, 39), 39);
  EXPECT_EQ(text::Utf16ToUtf8(text), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  EXPECT_EQ(StringFromGUID2(known, text, 38), 0);
  UUID u{};
  EXPECT_EQ(UuidCreate(&u), RPC_S_OK);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(ShellDelete, RemovesWholeTreesReadOnlyIncluded) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\tree\\a.txt"));
  WriteHost(machine.Host(u"C:\\tree\\sub\\deep\\b.txt"));
  WriteHost(machine.Host(u"C:\\tree\\sub\\ro.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\tree\\sub\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\tree\\sub", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ShellDelete(u"c:\\TREE"), 0);
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\tree")));
  // Several items and a wildcard; flags make no difference here.
  WriteHost(machine.Host(u"C:\\w\\1.tmp"));
  WriteHost(machine.Host(u"C:\\w\\2.TMP"));
  WriteHost(machine.Host(u"C:\\w\\keep.txt"));
  WriteHost(machine.Host(u"C:\\single.txt"));
  EXPECT_EQ(ShellDelete(std::u16string(u"C:\\w\\*.tmp") + u'\0' + u"C:\\single.txt", 0), 0);
  EXPECT_EQ(fs::directory_iterator(machine.Host(u"C:\\w"))->path().filename(), "keep.txt");
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\single.txt")));
  EXPECT_EQ(ShellDelete(u"C:\\not-there"), static_cast<int>(ERROR_FILE_NOT_FOUND));
  SHFILEOPSTRUCTW copy{};
  copy.wFunc = FO_COPY;
  copy.pFrom = u"C:\\w\\keep.txt\0";
  EXPECT_EQ(SHFileOperationW(&copy), static_cast<int>(ERROR_NOT_SUPPORTED));
}

TEST(ShellDelete, StopsAtWhatIsInUseAndKeepsIt) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\app\\a.txt"));
  WriteHost(machine.Host(u"C:\\app\\orvywp.exe"), "MZ");
  WriteHost(machine.Host(u"C:\\app\\z.txt"));
  auto running = backend::HoldImageLock(machine.Host(u"C:\\app\\orvywp.exe"));
  ASSERT_TRUE(running);
  EXPECT_EQ(ShellDelete(u"C:\\app"), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\app\\orvywp.exe")));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\app\\a.txt")));
  running.reset();
  EXPECT_EQ(ShellDelete(u"C:\\app"), 0);
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\app")));
}

TEST(SpecialFolders, WhereWindowsPutsThem) {
  win::backend::MachineConfig config;
  config.userName = "Li";
  testing_support::TempMachine machine(config);
  struct Case {
    int csidl;
    std::string path;
  };
  const Case cases[] = {
      {CSIDL_LOCAL_APPDATA, "C:\\Users\\Li\\AppData\\Local"},
      {CSIDL_APPDATA, "C:\\Users\\Li\\AppData\\Roaming"},
      {CSIDL_DESKTOPDIRECTORY, "C:\\Users\\Li\\Desktop"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
      {CSIDL_PROGRAMS, "C:\\Users\\Li\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_PROGRAM_FILES, "C:\\Program Files (x86)"},
      {CSIDL_WINDOWS, "C:\\Windows"},
      {CSIDL_SYSTEM, "C:\\Windows\\system32"},
      {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
      {CSIDL_PROFILE, "C:\\Users\\Li"},
  };
  for (const auto& c : cases) {
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << c.path;
    EXPECT_EQ(text::Utf16ToUtf8(path), c.path);
  }
  WCHAR path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7b, nullptr, 0, path), E_INVALIDARG);
}

TEST(SpecialFolders, CreatedOnlyWhenAsked) {
  testing_support::TempMachine machine;
  fs::remove_all(machine.Host(u"C:\\Users\\Admin\\AppData\\Local"));
  WCHAR path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), E_FAIL);
  EXPECT_EQ(path[0], u'\0');
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path), S_OK);
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\Users\\Admin\\AppData\\Local")));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_EQ(text::Utf16ToUtf8(path), "C:\\Users\\Admin\\AppData\\Local");
  EXPECT_TRUE(fs::is_directory(machine.Host(u"C:\\Users\\Admin\\AppData\\Local")));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_TRUE(fs::is_directory(machine.Host(u"C:\\Users\\Admin\\AppData\\Local\\Microsoft\\Windows\\INetCache")));
}

TEST(SpecialFolders, ThirtyTwoBitWindowsHasOneProgramFiles) {
  win::backend::MachineConfig config;
  config.is64Bit = false;
  testing_support::TempMachine machine(config);
  WCHAR path[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path), S_OK);
  EXPECT_EQ(text::Utf16ToUtf8(path), "C:\\Program Files");
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\Program Files (x86)")));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\Windows\\SysWOW64")));
}

}  // namespace
