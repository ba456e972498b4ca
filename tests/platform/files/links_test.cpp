// Symbolic links and junctions: seen as reparse points, removed as themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/shell_fileop.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

constexpr DWORD kFolderLink = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kFileLink = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;

class LinkTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.Host(u"C:\\Data\\Keep\\Inner"));
    std::ofstream(machine_.Host(u"C:\\Data\\Keep\\precious.txt")) << "x";
    std::ofstream(machine_.Host(u"C:\\Data\\Keep\\Inner\\deep.txt")) << "y";
    fs::create_directories(machine_.Host(u"C:\\App"));
  }
  testing_support::TempMachine machine_;
};

std::map<std::u16string, DWORD> List(const std::u16string& pattern) {
  std::map<std::u16string, DWORD> out;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out[data.cFileName] = data.dwFileAttributes;
  while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

TEST_F(LinkTest, LinksReportReparsePointsToAttributeQueriesAndFind) {
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\FolderLink", u"C:\\Data\\Keep", SYMBOLIC_LINK_FLAG_DIRECTORY))
      << GetLastError();
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\FileLink", u"C:\\Data\\Keep\\precious.txt", 0));
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\Dangling", u"C:\\Data\\Gone", SYMBOLIC_LINK_FLAG_DIRECTORY));
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\Relative", u"..\\Data\\Keep", SYMBOLIC_LINK_FLAG_DIRECTORY));

  const std::map<std::u16string, DWORD> expected = {
      {u"FolderLink", kFolderLink}, {u"FileLink", kFileLink}, {u"Dangling", kFolderLink}, {u"Relative", kFolderLink}};
  for (const auto& [name, attributes] : expected) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(GetFileAttributesW((u"C:\\App\\" + name).c_str()), attributes);
  }
  auto listed = List(u"C:\\App\\*");
  listed.erase(u".");
  listed.erase(u"..");
  EXPECT_EQ(listed, expected);
  // Through the link, the target's contents are reached as plain items.
  EXPECT_EQ(GetFileAttributesW(u"C:\\App\\Relative\\precious.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(u"C:\\App\\FolderLink\\Inner"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(LinkTest, RemovingLinksNeverTouchesTheirTargets) {
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\FolderLink", u"C:\\Data\\Keep", SYMBOLIC_LINK_FLAG_DIRECTORY));
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\FileLink", u"C:\\Data\\Keep\\precious.txt", 0));

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileW(u"C:\\App\\FolderLink"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\App\\FileLink"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\App\\FolderLink")) << GetLastError();  // the target is not empty
  EXPECT_TRUE(DeleteFileW(u"C:\\App\\FileLink"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\App\\FolderLink"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(fs::exists(machine_.Host(u"C:\\Data\\Keep\\precious.txt")));

  // The shell's tree delete takes the link out of the tree and leaves the target whole.
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\Sub", u"C:\\Data\\Keep", SYMBOLIC_LINK_FLAG_DIRECTORY));
  std::u16string from = u"C:\\App";
  from.push_back(u'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = 0x614;
  EXPECT_EQ(SHFileOperationW(&op), 0);
  EXPECT_FALSE(fs::exists(machine_.Host(u"C:\\App")));
  EXPECT_TRUE(fs::exists(machine_.Host(u"C:\\Data\\Keep\\precious.txt")));
  EXPECT_TRUE(fs::exists(machine_.Host(u"C:\\Data\\Keep\\Inner\\deep.txt")));
}

TEST_F(LinkTest, CreateSymbolicLinkFailures) {
  ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\App\\L", u"C:\\Data", SYMBOLIC_LINK_FLAG_DIRECTORY));
  struct Case {
    const char* what;
    const char16_t* link;
    const char16_t* target;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {"link exists", u"C:\\App\\L", u"C:\\Data", SYMBOLIC_LINK_FLAG_DIRECTORY, ERROR_ALREADY_EXISTS},
      {"folder missing", u"C:\\Nope\\L", u"C:\\Data", 0, ERROR_PATH_NOT_FOUND},
      {"empty target", u"C:\\App\\M", u"", 0, ERROR_INVALID_PARAMETER},
      {"unknown flag", u"C:\\App\\M", u"C:\\Data", 0x8, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateSymbolicLinkW(c.link, c.target, c.flags));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(LinkPrivilege, NotElevatedCannotMakeLinks) {
  win::backend::MachineConfig config;
  config.elevated = false;
  testing_support::TempMachine machine(config);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\L", u"C:\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

}  // namespace
