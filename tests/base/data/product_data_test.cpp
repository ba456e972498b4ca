#include "base/data/product_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/cipher/string_cipher.h"
#include "base/data/whole_file.h"
#include "base/log/smart_logger.h"
#include "platform/files.h"
#include "platform/linux/process/program.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_machine.h"

namespace {

constexpr char16_t kProgram[] = u"C:\\Program Files (x86)\\Orvy\\Uninstall.exe";
constexpr char16_t kProduct[] = u"C:\\Program Files (x86)\\Orvy\\product";

class ProductDataTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(machine_.Host(u"C:\\Program Files (x86)\\Orvy")); }
  testing_support::TempMachine machine_;
};

TEST_F(ProductDataTest, WholeFilesRoundTripAndEmptyOrMissingOnesFail) {
  const std::string bytes("a\0b\r\n\xFF", 6);
  ASSERT_TRUE(WriteWholeFile(kProduct, bytes));
  EXPECT_EQ(ReadWholeFile(kProduct), bytes);
  ASSERT_TRUE(WriteWholeFile(kProduct, "x"));  // truncates
  EXPECT_EQ(ReadWholeFile(kProduct), "x");
  ASSERT_TRUE(WriteWholeFile(kProduct, ""));
  EXPECT_FALSE(ReadWholeFile(kProduct));
  EXPECT_FALSE(ReadWholeFile(u"C:\\nowhere\\product"));
  EXPECT_FALSE(WriteWholeFile(u"C:\\nowhere\\product", "x"));
}

TEST_F(ProductDataTest, DecryptsTheFileBesideTheProgram) {
  const std::string json = R"({"skin_bg": 240, "name": "orvy"})";
  auto sealed = EncryptString(json, kProductDataKey);
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(WriteWholeFile(kProduct, *sealed));
  EXPECT_EQ(ReadProductDataBeside(kProgram), json);  // without its zero fill
}

TEST_F(ProductDataTest, MissingEmptyOrLockedFilesReadAsAnEmptyObject) {
  EXPECT_EQ(ReadProductDataBeside(kProgram), "{}");
  ASSERT_TRUE(WriteWholeFile(kProduct, ""));
  EXPECT_EQ(ReadProductDataBeside(kProgram), "{}");

  auto sealed = EncryptString("{\"a\":1}", kProductDataKey);
  ASSERT_TRUE(sealed && WriteWholeFile(kProduct, *sealed));
  {
    testing_support::FileHeldByChild held(kProduct, win::GENERIC_WRITE, 0);  // no sharing at all
    ASSERT_EQ(held.OpenError(), win::ERROR_SUCCESS);
    EXPECT_EQ(ReadProductDataBeside(kProgram), "{}");
  }
  EXPECT_EQ(ReadProductDataBeside(kProgram), "{\"a\":1}");
}

TEST_F(ProductDataTest, TheRunningProgramReadsTheFileInItsOwnFolder) {
  auto sealed = EncryptString("{\"b\":2}", kProductDataKey);
  ASSERT_TRUE(sealed && WriteWholeFile(kProduct, *sealed));
  win::backend::SetProgramWindowsPath(kProgram);
  EXPECT_EQ(ReadProductData(), "{\"b\":2}");
  win::backend::SetProgramWindowsPath(u"C:\\Elsewhere\\Uninstall.exe");
  EXPECT_EQ(ReadProductData(), "{}");
  win::backend::SetProgramWindowsPath(u"");
}

TEST_F(ProductDataTest, ATextThatDoesNotDecryptGivesNothingAndLogsNothing) {
  // The callers decide what to log; these functions write nothing to the log.
  constexpr char16_t kLog[] = u"C:\\Users\\Admin\\AppData\\Local\\Temp\\product-test.log";
  TheLogger().SetLogPath(kLog);
  for (const char* bad : {"not base64!", "Zm9v", "eyJhIjoxfQ==\r\n"}) {
    ASSERT_TRUE(WriteWholeFile(kProduct, bad));
    EXPECT_EQ(ReadProductDataBeside(kProgram), "") << bad;
  }
  TheLogger().SetLogPath(u"");
  EXPECT_FALSE(std::filesystem::exists(machine_.Host(kLog)));  // a line would have made it
}

}  // namespace
