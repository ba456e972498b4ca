#include "config/product_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/process/program.h"
#include "platform/registry.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

void SetString(win::HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value) {
  ASSERT_EQ(win::SHSetValueW(root, key, name, win::REG_SZ, value.c_str(),
                             static_cast<win::DWORD>((value.size() + 1) * sizeof(char16_t))),
            win::ERROR_SUCCESS);
}

class ProductTableTest : public ::testing::Test {
 protected:
  void TearDown() override { win::backend::SetProgramWindowsPath(u""); }
  void Touch(const std::u16string& path) {
    fs::create_directories(machine.Host(path).parent_path());
    std::ofstream(machine.Host(path)) << "x";
  }
  testing_support::TempMachine machine;
};

TEST_F(ProductTableTest, RecognisesTheProductBesideOrAboveTheProgram) {
  Touch(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe");
  SetString(win::HKEY_CURRENT_USER, u"SOFTWARE\\OrvyWallPaper", u"PID", u"channel-77");
  SetString(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrvyWallPaper", u"PID", u"machine-wide");

  win::backend::SetProgramWindowsPath(u"C:\\Program Files (x86)\\Orvy\\Uninstall.exe");
  EXPECT_EQ(FindProductId(0), 63);
  EXPECT_EQ(GetProductCode(0), u"orvywp");
  EXPECT_EQ(GetProductPid(0), u"channel-77");  // this product keeps it per user
  EXPECT_EQ(FindProductId(-1), 0);

  win::backend::SetProgramWindowsPath(u"C:\\Program Files (x86)\\Orvy\\Utils\\helper.exe");
  EXPECT_EQ(FindProductId(0), 0);
  EXPECT_EQ(FindProductId(1), 63);
  EXPECT_EQ(GetProductPid(1), u"channel-77");
}

TEST_F(ProductTableTest, NothingIsKnownFromATemporaryCopy) {
  Touch(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe");
  // A stray value at the hive's root must not pass for a channel id.
  SetString(win::HKEY_LOCAL_MACHINE, nullptr, u"PID", u"stray");
  SetString(win::HKEY_CURRENT_USER, nullptr, u"PID", u"stray");
  win::backend::SetProgramWindowsPath(u"C:\\Users\\u\\AppData\\Local\\Temp\\{X}.tmp\\Uninstall.exe");
  EXPECT_EQ(FindProductId(0), 0);
  EXPECT_EQ(GetProductCode(0), u"");
  EXPECT_EQ(GetProductPid(0), u"");
}

TEST_F(ProductTableTest, UnreadablePidIsEmpty) {
  Touch(u"C:\\inst\\orvywp.exe");
  win::backend::SetProgramWindowsPath(u"C:\\inst\\Uninstall.exe");
  EXPECT_EQ(GetProductPid(0), u"");  // no key
  const win::DWORD number = 5;
  ASSERT_EQ(win::SHSetValueW(win::HKEY_CURRENT_USER, u"SOFTWARE\\OrvyWallPaper", u"PID", win::REG_DWORD, &number,
                             sizeof number),
            win::ERROR_SUCCESS);
  EXPECT_EQ(GetProductPid(0), u"");  // not a string
  SetString(win::HKEY_CURRENT_USER, u"SOFTWARE\\OrvyWallPaper", u"PID", std::u16string(300, u'p'));
  EXPECT_EQ(GetProductPid(0), u"");  // longer than the 260-character buffer
}

}  // namespace
