#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

std::u16string Buffer(const std::u16string& s) {
  std::u16string b = s;
  b.resize(MAX_PATH, u'\0');
  return b;
}
std::u16string Str(const std::u16string& b) { return std::u16string(b.c_str()); }
std::string N(const std::u16string& s) { return text::Utf16ToUtf8(s); }

TEST(PathStrings, Append) {
  struct Case {
    std::u16string path, more, out;
  };
  const Case cases[] = {
      {u"C:\\Program Files", u"Orvy", u"C:\\Program Files\\Orvy"},
      {u"C:\\Program Files\\", u"Orvy", u"C:\\Program Files\\Orvy"},
      {u"C:\\a", u"\\b", u"C:\\a\\b"},  // leading backslashes of the tail are dropped
      {u"C:\\a", u"b\\..\\c", u"C:\\a\\c"},
      {u"C:\\a\\b", u"..\\..\\..\\x", u"C:\\x"},
      {u"C:\\a", u".\\c\\", u"C:\\a\\c\\"},
      {u"C:\\a", u"", u"C:\\a"},
      {u"name_1\\name_2", u"name_3", u"name_1\\name_2\\name_3"},
      {u"..\\path1\\path2", u"path3", u"\\path1\\path2\\path3"},
      {u"C:\\a", u"D:\\b", u"D:\\b"},
      {u"C:", u"x", u"C:\\x"},
  };
  for (const auto& c : cases) {
    std::u16string b = Buffer(c.path);
    EXPECT_TRUE(PathAppendW(b.data(), c.more.c_str())) << N(c.path) << " + " << N(c.more);
    EXPECT_EQ(N(Str(b)), N(c.out)) << N(c.path) << " + " << N(c.more);
  }
  // Too long for MAX_PATH: refused and left as it was.
  std::u16string b = Buffer(u"C:\\" + std::u16string(200, u'a'));
  const std::u16string before = Str(b);
  EXPECT_FALSE(PathAppendW(b.data(), std::u16string(60, u'b').c_str()));
  EXPECT_EQ(Str(b), before);
  std::u16string fits = Buffer(u"C:\\" + std::u16string(200, u'a'));
  EXPECT_TRUE(PathAppendW(fits.data(), std::u16string(55, u'b').c_str()));  // 259 characters
  EXPECT_EQ(Str(fits).size(), 259u);
}

TEST(PathStrings, CombineAndCanonicalize) {
  struct Case {
    const char16_t* dir;
    const char16_t* file;
    std::u16string out;
  };
  const Case cases[] = {
      {u"C:\\a", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:\\a\\b", u"\\x", u"C:\\x"},  // one backslash: from the root of dir
      {u"C:\\a", u"D:\\y", u"D:\\y"},   // fully qualified wins
      {nullptr, u"f", u"f"},
      {u"C:\\a\\.\\b\\..", nullptr, u"C:\\a"},
      {nullptr, nullptr, u"\\"},
      {u"C:\\..", u"", u"C:\\"},
  };
  for (const auto& c : cases) {
    std::u16string b = Buffer(u"");
    EXPECT_NE(PathCombineW(b.data(), c.dir, c.file), nullptr);
    EXPECT_EQ(N(Str(b)), N(c.out));
  }
  std::u16string b = Buffer(u"C:\\dir");
  EXPECT_EQ(PathCombineW(b.data(), b.c_str(), u"file"), b.data());  // dest may be dir
  EXPECT_EQ(N(Str(b)), "C:\\dir\\file");
  EXPECT_EQ(PathCombineW(b.data(), u"C:\\x", std::u16string(300, u'z').c_str()), nullptr);
  EXPECT_EQ(b[0], u'\0');
}

TEST(PathStrings, RemoveFileSpecFindFileNameAndExtension) {
  struct Case {
    std::u16string in, out;
    bool removed;
  };
  const Case cases[] = {
      {u"C:\\a\\b.txt", u"C:\\a", true},
      {u"C:\\a", u"C:\\", true},
      {u"C:\\", u"C:\\", false},
      {u"C:\\a\\b\\", u"C:\\a\\b", true},
      {u"file", u"", true},
      {u"\\a", u"\\", true},
      {u"", u"", false},
  };
  for (const auto& c : cases) {
    std::u16string b = Buffer(c.in);
    EXPECT_EQ(PathRemoveFileSpecW(b.data()), c.removed ? TRUE : FALSE) << N(c.in);
    EXPECT_EQ(N(Str(b)), N(c.out)) << N(c.in);
  }
  struct Name {
    std::u16string in, name, ext;
  };
  const Name names[] = {
      {u"C:\\a\\b.txt", u"b.txt", u".txt"},
      {u"C:\\a\\b.tmp.bak", u"b.tmp.bak", u".bak"},
      {u"C:\\a.d\\b", u"b", u""},
      {u"C:\\a\\b\\", u"b\\", u""},
      {u"plain", u"plain", u""},
      {u"C:\\x.y z", u"x.y z", u""},
  };
  for (const auto& n : names) {
    EXPECT_EQ(N(PathFindFileNameW(n.in.c_str())), N(n.name)) << N(n.in);
    EXPECT_EQ(N(PathFindExtensionW(n.in.c_str())), N(n.ext)) << N(n.in);
  }
}

TEST(PathNames, FullLongAndShort) {
  testing_support::TempMachine machine;
  fs::create_directories(machine.Host(u"C:\\Program Files (x86)\\Orvy"));
  std::ofstream(machine.Host(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe")) << "x";

  std::u16string b = Buffer(u"");
  LPWSTR part = nullptr;
  const DWORD n = GetFullPathNameW(u"C:\\Program Files (x86)\\.\\x\\..\\Orvy\\orvywp.exe", MAX_PATH, b.data(), &part);
  EXPECT_EQ(N(Str(b)), "C:\\Program Files (x86)\\Orvy\\orvywp.exe");
  EXPECT_EQ(n, Str(b).size());
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(N(part), "orvywp.exe");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\b\\", MAX_PATH, b.data(), &part), 7u);
  EXPECT_EQ(N(Str(b)), "C:\\a\\b\\");
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 3, b.data(), nullptr), 7u);  // too small: size needed with the zero

  const std::u16string exe = u"C:\\PROGRA~2\\Orvy\\orvywp.exe";
  EXPECT_EQ(GetLongPathNameW(exe.c_str(), b.data(), MAX_PATH), 0u);  // no 8.3 names on this machine
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  const std::u16string real = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";
  EXPECT_EQ(GetLongPathNameW(real.c_str(), b.data(), MAX_PATH), real.size());
  EXPECT_EQ(Str(b), real);
  EXPECT_EQ(GetShortPathNameW(real.c_str(), b.data(), MAX_PATH), real.size());
  EXPECT_EQ(Str(b), real);
  EXPECT_EQ(GetLongPathNameW(real.c_str(), b.data(), 5), real.size() + 1);
  EXPECT_EQ(GetLongPathNameW(u"C:\\Program Files (x86)\\Orvy\\gone.exe", b.data(), MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SystemFolders, TempWindowsAndSystem) {
  win::backend::MachineConfig config;
  config.userName = "Zhang";
  testing_support::TempMachine machine(config);
  std::u16string b = Buffer(u"");
  const std::u16string temp = u"C:\\Users\\Zhang\\AppData\\Local\\Temp\\";
  EXPECT_EQ(GetTempPathW(MAX_PATH, b.data()), temp.size());
  EXPECT_EQ(Str(b), temp);
  EXPECT_EQ(GetTempPathW(3, b.data()), temp.size() + 1);
  EXPECT_TRUE(fs::is_directory(machine.Host(temp)));
  EXPECT_EQ(GetWindowsDirectoryW(b.data(), MAX_PATH), 10u);
  EXPECT_EQ(N(Str(b)), "C:\\Windows");
  EXPECT_EQ(GetSystemDirectoryW(b.data(), MAX_PATH), 19u);
  EXPECT_EQ(N(Str(b)), "C:\\Windows\\system32");
}

}  // namespace

namespace {
using namespace win;

TEST(PathStrings, RenameAndRemoveExtension) {
  struct Case {
    std::u16string in, ext, out;
  };
  const Case cases[] = {
      {u"C:\\t\\zvk1A2B.tmp", u".bat", u"C:\\t\\zvk1A2B.bat"},
      {u"C:\\t.d\\name", u".bat", u"C:\\t.d\\name.bat"},
      {u"a.tar.gz", u".zip", u"a.tar.zip"},
  };
  for (const auto& c : cases) {
    std::u16string b = c.in;
    b.resize(MAX_PATH, u'\0');
    EXPECT_TRUE(PathRenameExtensionW(b.data(), c.ext.c_str()));
    EXPECT_EQ(std::u16string(b.c_str()), c.out);
    PathRemoveExtensionW(b.data());
    EXPECT_EQ(std::u16string(b.c_str()), c.out.substr(0, c.out.rfind(u'.')));
  }
  std::u16string full(MAX_PATH - 3, u'a');
  full.resize(MAX_PATH, u'\0');
  EXPECT_FALSE(PathRenameExtensionW(full.data(), u".bat"));
  // The ANSI form keeps double-byte names whole, whatever their trail bytes are.
  const auto gbk = text::Utf16ToBytes(936, u"C:\\临时\\zvk1A2B.tmp");
  ASSERT_TRUE(gbk);
  char ansi[MAX_PATH] = {};
  std::copy(gbk->begin(), gbk->end(), ansi);
  EXPECT_TRUE(PathRenameExtensionA(ansi, ".bat"));
  EXPECT_EQ(text::BytesToUtf16(936, ansi), u"C:\\临时\\zvk1A2B.bat");
}

TEST(PathNames, CurrentDirectoryAndAnsiForms) {
  testing_support::TempMachine machine;
  fs::create_directories(machine.Host(u"C:\\Work Dir\\sub"));
  WCHAR before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  EXPECT_TRUE(SetCurrentDirectoryW(u"c:\\work dir"));
  WCHAR b[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, b), 11u);
  EXPECT_EQ(text::Utf16ToUtf8(b), "C:\\work dir");
  EXPECT_EQ(GetCurrentDirectoryW(5, b), 12u);
  EXPECT_EQ(PathIsDirectoryW(u"sub"), 16);  // relative to the current directory
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  char temp[MAX_PATH];
  ASSERT_EQ(GetTempPathA(MAX_PATH, temp), 34u);
  EXPECT_STREQ(temp, "C:\\Users\\Admin\\AppData\\Local\\Temp\\");
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(temp, "zvk", 0, name), 0u);
  EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileA(name));
  const auto gbk = text::Utf16ToBytes(936, u"C:\\Work Dir\\卸载.bat");
  ASSERT_TRUE(gbk);
  UniqueHandle h(CreateFileA(gbk->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(h.valid());
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\Work Dir\\卸载.bat")));
  EXPECT_TRUE(SetCurrentDirectoryW(before));
}

}  // namespace
