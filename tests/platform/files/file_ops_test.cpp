#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/module/image_hold.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

void WriteHost(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(Attributes, DefaultsStoredBitsAndPersistence) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\a.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\missing.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\missing\\a.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  struct Case {
    DWORD set;
    DWORD reads;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {0, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},  // a file cannot become a folder
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetFileAttributesW(u"c:\\A.TXT", c.set));
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), c.reads) << std::hex << c.set;
  }
  // They live with the file: a host rename keeps them.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_HIDDEN));
  fs::rename(machine.Host(u"C:\\a.txt"), machine.Host(u"C:\\b.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\b.txt"), FILE_ATTRIBUTE_HIDDEN);
  // Folders keep theirs beside FILE_ATTRIBUTE_DIRECTORY.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  // A name with a trailing backslash must be a folder.
  EXPECT_EQ(GetFileAttributesW(u"C:\\b.txt\\"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(Attributes, ReadOnlyAndHiddenFilesResistWriters) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(CreateFileW(u"C:\\ro.txt", GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  UniqueHandle reader(CreateFileW(u"C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader.valid());
  reader.reset();
  EXPECT_EQ(fs::file_size(machine.Host(u"C:\\ro.txt")), 4u);

  // Replacing a hidden file must name the hidden attribute again.
  WriteHost(machine.Host(u"C:\\hid.txt"), "h");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\hid.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(CreateFileW(u"C:\\hid.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  UniqueHandle again(
      CreateFileW(u"C:\\hid.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
  EXPECT_TRUE(again.valid());
  again.reset();
  EXPECT_EQ(GetFileAttributesW(u"C:\\hid.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

  // A new file takes the attributes it was created with, plus ARCHIVE.
  UniqueHandle created(CreateFileW(u"C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, nullptr));
  ASSERT_TRUE(created.valid());
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(created.get(), "ok", 2, &done, nullptr));  // the creating handle may still write
  created.reset();
  EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

TEST(DeleteFile, RefusalsAndSuccess) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\d\\plain.txt"));
  WriteHost(machine.Host(u"C:\\d\\ro.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\ro.txt", FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::u16string path;
    DWORD error;
  };
  const Case refused[] = {
      {u"C:\\d\\missing.txt", ERROR_FILE_NOT_FOUND},
      {u"C:\\nowhere\\missing.txt", ERROR_PATH_NOT_FOUND},
      {u"C:\\d", ERROR_ACCESS_DENIED},          // a folder
      {u"C:\\d\\ro.txt", ERROR_ACCESS_DENIED},  // read-only
      {u"C:\\d\\pl*.txt", ERROR_INVALID_NAME},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(DeleteFileW(c.path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\d\\ro.txt")));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\d\\RO.TXT"));
  EXPECT_TRUE(DeleteFileW(u"C:\\d\\plain.txt"));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\d\\plain.txt")));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\d\\ro.txt")));
}

TEST(DeleteFile, OpenHandlesDecideByDeleteSharing) {
  testing_support::TempMachine machine;
  const std::u16string path = u"C:\\held.txt";
  struct Case {
    DWORD share;
    bool deletes;
  };
  const Case cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {0, false},
      {FILE_SHARE_DELETE, true},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  for (const auto& c : cases) {
    WriteHost(machine.Host(path));
    {  // a handle of this process
      UniqueHandle h(CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(h.valid());
      EXPECT_EQ(DeleteFileW(path.c_str()), c.deletes ? TRUE : FALSE) << c.share;
      if (!c.deletes) {
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      }
    }
    WriteHost(machine.Host(path));
    {  // a handle of another process
      testing_support::FileHeldByChild child(path, GENERIC_READ, c.share);
      ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
      EXPECT_EQ(DeleteFileW(path.c_str()), c.deletes ? TRUE : FALSE) << c.share;
      if (!c.deletes) {
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      }
      child.Release();
      if (!c.deletes) {
        EXPECT_TRUE(DeleteFileW(path.c_str()));  // free once the process is gone
      }
    }
  }
}

TEST(DeleteFile, RunningImagesAndLibrariesCannotBeDeletedOrOpenedForWriting) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\app\\hook.dll"), "MZ");
  auto image = win::backend::HoldImageLock(machine.Host(u"C:\\app\\hook.dll"));
  ASSERT_TRUE(image);
  EXPECT_FALSE(DeleteFileW(u"C:\\app\\hook.dll"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileW(u"C:\\app\\hook.dll", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  UniqueHandle reader(
      CreateFileW(u"C:\\app\\hook.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader.valid());
  reader.reset();
  image.reset();
  EXPECT_TRUE(DeleteFileW(u"C:\\app\\hook.dll"));
}

TEST(Folders, CreateAndRemove) {
  testing_support::TempMachine machine;
  EXPECT_TRUE(CreateDirectoryW(u"C:\\One", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"c:\\one", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Two\\Three", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryW((u"C:\\" + std::u16string(250, u'x')).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

  WriteHost(machine.Host(u"C:\\One\\f.txt"));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\One"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\One\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(DeleteFileW(u"C:\\One\\f.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\One", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\One"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\One", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\ONE"));
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\One")));
}

TEST(Folders, ShellCreatesEveryMissingParent) {
  testing_support::TempMachine machine;
  struct Case {
    std::u16string path;
    int result;
  };
  const Case cases[] = {
      {u"C:\\Users\\Admin\\AppData\\Local\\Temp\\a\\b\\c", ERROR_SUCCESS},
      {u"c:\\users\\admin\\appdata\\local\\temp\\A\\B\\C", ERROR_ALREADY_EXISTS},
      {u"C:\\Windows", ERROR_ALREADY_EXISTS},
      {u"relative\\dir", ERROR_BAD_PATHNAME},
      {u"", ERROR_BAD_PATHNAME},
      {u"C:\\" + std::u16string(250, u'y'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path.c_str(), nullptr), c.result);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.result));
  }
  EXPECT_TRUE(fs::is_directory(machine.Host(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\a\\b\\c")));
  // A file in the way of a parent stops it.
  WriteHost(machine.Host(u"C:\\blocker"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\blocker\\sub", nullptr), static_cast<int>(ERROR_PATH_NOT_FOUND));
}

TEST(Folders, PathFileExists) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\Some Dir\\File.txt"));
  EXPECT_TRUE(PathFileExistsW(u"C:\\some dir\\file.TXT"));
  EXPECT_TRUE(PathFileExistsW(u"C:\\Some Dir"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\Some Dir\\other.txt"));
  EXPECT_FALSE(PathFileExistsW(nullptr));
}

}  // namespace
