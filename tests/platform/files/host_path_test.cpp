#include "platform/linux/files/host_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/handle.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;
using win::backend::FullWindowsPath;
using win::backend::ToHostPath;
using win::backend::ToWindowsPath;

TEST(HostPath, NormalisesAsGetFullPathName) {
  testing_support::TempMachine machine;
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"c:/a/./b/../c", u"C:\\a\\c"},         {u"C:\\", u"C:\\"},           {u"\\\\?\\D:\\x\\y", u"D:\\x\\y"},
      {u"C:\\dir.\\file. ", u"C:\\dir\\file"}, {u"C:\\..\\..\\a", u"C:\\a"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullWindowsPath(c.in), c.out);
  EXPECT_FALSE(FullWindowsPath(u""));
  EXPECT_FALSE(FullWindowsPath(u"\\\\server\\share"));
}

TEST(HostPath, LooksUpExistingComponentsWithoutCase) {
  testing_support::TempMachine machine;
  const fs::path dir = machine.Root() / "drive_c" / "Program Files (x86)" / "Orvy";
  fs::create_directories(dir);
  std::ofstream(dir / "OrvyWP.exe") << "x";
  EXPECT_EQ(ToHostPath(u"c:\\PROGRAM FILES (X86)\\orvy\\orvywp.EXE"), dir / "OrvyWP.exe");
  // A missing tail is kept as written.
  EXPECT_EQ(ToHostPath(u"C:\\program files (x86)\\Orvy\\New\\File.txt"), dir / "New" / "File.txt");
  EXPECT_EQ(ToWindowsPath(dir / "OrvyWP.exe"), u"C:\\Program Files (x86)\\Orvy\\OrvyWP.exe");
  EXPECT_FALSE(ToWindowsPath("/etc/passwd"));
}

TEST(HandleTable, ClosingTwiceFailsWithInvalidHandle) {
  win::UniqueHandle none;
  EXPECT_FALSE(none.valid());
  EXPECT_FALSE(win::CloseHandle(reinterpret_cast<win::HANDLE>(0x1234)));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

}  // namespace
