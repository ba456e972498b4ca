#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/files/in_use.h"
#include "platform/path.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

TEST(CreateFile, DispositionsOnExistingAndMissingFiles) {
  testing_support::TempMachine machine;
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD lastError;      // after success or failure
    std::string content;  // afterwards, when it opened
  };
  const Case cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::u16string name = u"C:\\work\\f" + std::u16string(1, static_cast<char16_t>(u'a' + n++)) + u".txt";
    const fs::path host = machine.Host(name);
    fs::create_directories(host.parent_path());
    if (c.exists) WriteHost(host, "old");
    SetLastError(12345);
    UniqueHandle h(Open(name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
    EXPECT_EQ(h.valid(), c.opens) << "disposition " << c.disposition << " exists " << c.exists;
    EXPECT_EQ(GetLastError(), c.lastError) << "disposition " << c.disposition << " exists " << c.exists;
    h.reset();
    EXPECT_EQ(fs::exists(host), c.exists || c.opens);
    if (fs::exists(host)) {
      EXPECT_EQ(ReadHost(host), c.content) << "disposition " << c.disposition;
    }
  }
  // A missing folder on the way is a path error, not a file error.
  EXPECT_EQ(Open(u"C:\\nowhere\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(CreateFile, FindsExistingFilesWithoutRegardToCase) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\Program Files (x86)\\Orvy\\Config.SET"), "abc");
  UniqueHandle h(Open(u"c:\\PROGRAM FILES (X86)\\orvy\\config.set", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(h.valid());
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(h.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "abc");
  // Overwriting through another spelling replaces the same file instead of adding a second one.
  h.reset();
  UniqueHandle w(Open(u"C:\\program files (x86)\\ORVY\\CONFIG.set", GENERIC_WRITE, 0, CREATE_ALWAYS));
  ASSERT_TRUE(w.valid());
  w.reset();
  int files = 0;
  for (auto& e : fs::directory_iterator(machine.Host(u"C:\\Program Files (x86)\\Orvy"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(CreateFile, RejectsNamesWindowsRefuses) {
  testing_support::TempMachine machine;
  const std::u16string bad[] = {u"C:\\a*b.txt", u"C:\\a?.txt", u"C:\\a<b", u"C:\\a|b", u"C:\\dir\\a:b"};
  for (const auto& name : bad) {
    EXPECT_EQ(Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << text::Utf16ToUtf8(name);
  }
  const std::u16string tooLong = u"C:\\" + std::u16string(300, u'a');
  EXPECT_EQ(Open(tooLong, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(Open(u"", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(u"Q:\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A name ending in a backslash: what Windows answers depends on what is there.
  WriteHost(machine.Host(u"C:\\file.txt"), "x");
  WCHAR before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  const struct {
    const char16_t* name;
    DWORD disposition;
    DWORD error;
  } trailing[] = {
      {u"a\\", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"C:\\a\\", TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"C:\\nowhere\\a\\", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\file.txt\\", OPEN_EXISTING, ERROR_INVALID_NAME},
      {u"C:\\new\\", CREATE_ALWAYS, ERROR_INVALID_NAME},
  };
  for (const auto& t : trailing) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Open(t.name, GENERIC_READ | GENERIC_WRITE, 0, t.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), t.error) << text::Utf16ToUtf8(t.name);
  }
  EXPECT_FALSE(fs::exists(machine.Host(u"C:\\new")));
  SetCurrentDirectoryW(before);  // the current directory outlives this machine
}

TEST(CreateFile, DeleteOnCloseRemovesTheFileWhenItsHandleCloses) {
  testing_support::TempMachine machine;
  const fs::path host = machine.Host(u"C:\\scratch.tmp");
  HANDLE h = Open(u"C:\\scratch.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                  FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(fs::exists(host));
  // The pending deletion holds delete access: only opens that share delete get in.
  EXPECT_EQ(Open(u"C:\\scratch.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(fs::exists(host));

  // A read-only file cannot be opened for deletion.
  WriteHost(machine.Host(u"C:\\kept.txt"), "x");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\kept.txt", FILE_ATTRIBUTE_READONLY));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Open(u"C:\\kept.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\kept.txt")));

  // A file moved away while open is not the one its old name now leads to.
  HANDLE moved = Open(u"C:\\first.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(moved, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileW(u"C:\\first.tmp", u"C:\\second.tmp"));
  WriteHost(machine.Host(u"C:\\first.tmp"), "new file of the old name");
  EXPECT_TRUE(CloseHandle(moved));
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\first.tmp")), "new file of the old name");
}

TEST(FileIo, SetFileTimeChangesWhatGetFileTimeReads) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\t.txt"), "x");
  UniqueHandle h(Open(u"C:\\t.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(h.valid());
  FILETIME before{}, access{};
  ASSERT_TRUE(GetFileTime(h.get(), nullptr, &access, nullptr));
  const FILETIME written{0x12345670, 0x01D9A000};  // 2023, in whole 100 ns ticks
  ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &written));
  FILETIME write{0xdeadbeef, 0xdeadbeef}, accessAfter{0xdeadbeef, 0xdeadbeef};
  ASSERT_TRUE(GetFileTime(h.get(), nullptr, &accessAfter, &write));
  EXPECT_EQ(write.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(write.dwHighDateTime, written.dwHighDateTime);
  EXPECT_EQ(accessAfter.dwLowDateTime, access.dwLowDateTime);  // a null time is left alone
  EXPECT_EQ(accessAfter.dwHighDateTime, access.dwHighDateTime);
  const FILETIME zero{0, 0};
  ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &zero));  // so is a zero one
  ASSERT_TRUE(GetFileTime(h.get(), nullptr, nullptr, &before));
  EXPECT_EQ(before.dwLowDateTime, written.dwLowDateTime);

  UniqueHandle reader(Open(u"C:\\t.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  ASSERT_TRUE(reader.valid());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetFileTime(reader.get(), nullptr, nullptr, &written));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileIo, ReadWritePointerAndEndOfFile) {
  testing_support::TempMachine machine;
  UniqueHandle h(Open(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
  ASSERT_TRUE(h.valid());
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h.get(), "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  DWORD high = 77;
  EXPECT_EQ(GetFileSize(h.get(), &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h.get(), -4, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h.get(), buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "6789");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h.get(), buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);
  LARGE_INTEGER to{}, now{};
  to.QuadPart = 3;
  ASSERT_TRUE(SetFilePointerEx(h.get(), to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 3);
  ASSERT_TRUE(SetEndOfFile(h.get()));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h.get(), &size));
  EXPECT_EQ(size.QuadPart, 3);
  ASSERT_TRUE(FlushFileBuffers(h.get()));
  // Before the start is refused and the pointer stays.
  EXPECT_EQ(SetFilePointer(h.get(), -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, FILE_CURRENT), 3u);
  h.reset();
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\data.bin")), "012");
}

TEST(FileIo, AccessRightsOfTheHandleAreEnforced) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\f.txt"), "abc");
  char buffer[4];
  DWORD done = 0;
  UniqueHandle reader(Open(u"C:\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  ASSERT_TRUE(reader.valid());
  EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(reader.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  UniqueHandle writer(Open(u"C:\\f.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  ASSERT_TRUE(writer.valid());
  EXPECT_FALSE(ReadFile(writer.get(), buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7777), buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileIo, AppendHandlesAlwaysWriteAtTheEnd) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\log.txt"), "one\n");
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  UniqueHandle a(Open(u"C:\\log.txt", FILE_APPEND_DATA, share, OPEN_ALWAYS));
  UniqueHandle b(Open(u"C:\\log.txt", FILE_APPEND_DATA, share, OPEN_ALWAYS));
  ASSERT_TRUE(a.valid() && b.valid());
  DWORD done = 0;
  SetFilePointer(a.get(), 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(WriteFile(a.get(), "two\n", 4, &done, nullptr));
  ASSERT_TRUE(WriteFile(b.get(), "three\n", 6, &done, nullptr));
  ASSERT_TRUE(WriteFile(a.get(), "four\n", 5, &done, nullptr));
  a.reset();
  b.reset();
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\log.txt")), "one\ntwo\nthree\nfour\n");
  // A plain writer writes where its pointer is.
  UniqueHandle w(Open(u"C:\\log.txt", GENERIC_WRITE, share, OPEN_EXISTING));
  ASSERT_TRUE(WriteFile(w.get(), "ONE", 3, &done, nullptr));
  w.reset();
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\log.txt")), "ONE\ntwo\nthree\nfour\n");
}

struct ShareCase {
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

const ShareCase kShareCases[] = {
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},  // first denies writers
    {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second denies the first's write
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {DELETE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second denies delete
    {DELETE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, true},
    {FILE_READ_ATTRIBUTES, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // no data access: no conflict
    {GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, true},
};

TEST(ShareModes, ConflictsBetweenHandlesOfOneProcess) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\s.txt"), "x");
  for (const auto& c : kShareCases) {
    UniqueHandle first(Open(u"C:\\s.txt", c.firstAccess, c.firstShare, OPEN_EXISTING));
    ASSERT_TRUE(first.valid());
    UniqueHandle second(Open(u"C:\\s.txt", c.secondAccess, c.secondShare, OPEN_EXISTING));
    EXPECT_EQ(second.valid(), c.secondOpens)
        << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // Closing the conflicting handle frees the file.
  UniqueHandle exclusive(Open(u"C:\\s.txt", GENERIC_READ, 0, OPEN_EXISTING));
  ASSERT_TRUE(exclusive.valid());
  EXPECT_EQ(Open(u"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  exclusive.reset();
  UniqueHandle after(Open(u"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(after.valid());
}

TEST(ShareModes, ConflictsWithAnotherProcessAndEndWithIt) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\p.txt"), "x");
  for (const auto& c : kShareCases) {
    testing_support::FileHeldByChild child(u"C:\\p.txt", c.firstAccess, c.firstShare);
    ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
    UniqueHandle second(Open(u"C:\\p.txt", c.secondAccess, c.secondShare, OPEN_EXISTING));
    EXPECT_EQ(second.valid(), c.secondOpens)
        << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
  }
  // The other way round: the child is refused while this process holds the file.
  UniqueHandle mine(Open(u"C:\\p.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(mine.valid());
  testing_support::FileHeldByChild refused(u"C:\\p.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(refused.OpenError(), ERROR_SHARING_VIOLATION);
  // A child that dies releases what it held.
  {
    mine.reset();
    testing_support::FileHeldByChild holder(u"C:\\p.txt", GENERIC_READ, 0);
    ASSERT_EQ(holder.OpenError(), ERROR_SUCCESS);
    EXPECT_EQ(Open(u"C:\\p.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    holder.Release();
    UniqueHandle free(Open(u"C:\\p.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(free.valid());
  }
}

TEST(ShareModes, RefusedOpenLeavesTheFileUntouched) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\keep.txt"), "precious");
  testing_support::FileHeldByChild child(u"C:\\keep.txt", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_EQ(child.OpenError(), ERROR_SUCCESS);
  EXPECT_EQ(Open(u"C:\\keep.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\keep.txt")), "precious");
}

TEST(Directories, OpenOnlyWithBackupSemantics) {
  testing_support::TempMachine machine;
  EXPECT_EQ(Open(u"C:\\Windows", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  UniqueHandle dir(Open(u"C:\\Windows", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  EXPECT_TRUE(dir.valid());
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(dir.get(), nullptr, nullptr, &written));
  EXPECT_NE(written.dwHighDateTime, 0u);
}

TEST(Wow64Redirection, SystemFolderOfAThirtyTwoBitProgram) {
  const struct {
    bool is64;
    const char16_t* opened;
    const char16_t* lands;  // where the file is on the machine's disk
  } cases[] = {
      {true, u"C:\\Windows\\System32\\orvy.txt", u"C:\\Windows\\SysWOW64\\orvy.txt"},
      {true, u"c:\\windows\\system32\\sub\\orvy.txt", u"C:\\Windows\\SysWOW64\\sub\\orvy.txt"},
      {true, u"C:\\Windows\\Sysnative\\orvy.txt", u"C:\\Windows\\System32\\orvy.txt"},
      {true, u"C:\\Windows\\System32\\drivers\\etc\\orvy.txt", u"C:\\Windows\\System32\\drivers\\etc\\orvy.txt"},
      {true, u"C:\\Windows\\System32x\\orvy.txt", u"C:\\Windows\\System32x\\orvy.txt"},
      {false, u"C:\\Windows\\System32\\orvy.txt", u"C:\\Windows\\System32\\orvy.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.opened));
    win::backend::MachineConfig config;
    config.is64Bit = c.is64;
    testing_support::TempMachine machine(config);
    fs::create_directories(machine.Host(c.lands).parent_path());
    UniqueHandle h(CreateFileW(c.opened, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.valid()) << GetLastError();
    EXPECT_TRUE(fs::exists(machine.Host(c.lands)));
  }
}

}  // namespace
