#include "platform/version.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/linux/resfmt/elf_section.h"
#include "platform/linux/resfmt/res_format.h"
#include "platform/linux/resfmt/version_block.h"
#include "tests/support/temp_machine.h"

namespace rf = win::backend::resfmt;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> VersionBlock(std::uint32_t ms, std::uint32_t ls, const std::u16string& fileVersionText) {
  rf::FixedFileInfo fixed;
  fixed.fileVersionMS = ms;
  fixed.fileVersionLS = ls;
  rf::StringTable table;
  table.language = 0x0804;
  table.codePage = 1200;
  table.values = {{u"CompanyName", u"Tarnwell"}, {u"FileVersion", fileVersionText}};
  return rf::BuildVersionBlock(rf::MakeVersionTree(fixed, {table}));
}

void WriteProgram(const fs::path& host, const std::vector<rf::ResEntry>& entries) {
  fs::create_directories(host.parent_path());
  std::string error;
  ASSERT_TRUE(rf::WriteElfWithSection(host, ".rsrc", rf::WriteRes(entries), error)) << error;
}

rf::ResEntry Resource(std::uint16_t type, std::uint16_t id, std::vector<std::uint8_t> data) {
  rf::ResEntry e;
  e.type = rf::ResId::Number(type);
  e.name = rf::ResId::Number(id);
  e.language = 0x0804;
  e.data = std::move(data);
  return e;
}

class FileVersion : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
  const std::u16string app_ = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";

  std::vector<std::uint8_t> Info(const std::u16string& path) {
    DWORD handle = 7;
    const DWORD size = win::GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<std::uint8_t> buffer(size);
    if (size) {
      EXPECT_TRUE(win::GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()));
    }
    return buffer;
  }
  static std::u16string Text(const void* block, const std::u16string& path) {
    void* p = nullptr;
    UINT len = 0;
    if (!win::VerQueryValueW(block, path.c_str(), &p, &len)) return u"<none>";
    return std::u16string(static_cast<const char16_t*>(p));
  }
  using DWORD = win::DWORD;
  using UINT = win::UINT;
};

TEST_F(FileVersion, FixedInfoTranslationAndTextsAreFound) {
  WriteProgram(machine_.Host(app_), {Resource(16, 1, VersionBlock(0x00030002, 0x00010000 | 45, u"3, 2, 1, 45"))});
  auto info = Info(app_);
  ASSERT_FALSE(info.empty());

  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(win::VerQueryValueW(info.data(), u"\\", &p, &len));
  ASSERT_EQ(len, sizeof(win::VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwSignature, win::VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x0001002Du);
  EXPECT_GE(static_cast<const std::uint8_t*>(p), info.data());  // points into the caller's copy
  EXPECT_LT(static_cast<const std::uint8_t*>(p), info.data() + info.size());

  ASSERT_TRUE(win::VerQueryValueW(info.data(), u"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(static_cast<const std::uint16_t*>(p)[0], 0x0804);
  EXPECT_EQ(static_cast<const std::uint16_t*>(p)[1], 1200);

  ASSERT_TRUE(win::VerQueryValueW(info.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &p, &len));
  EXPECT_EQ(len, 12u);  // characters, the NUL included
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p)), u"3, 2, 1, 45");
  // Keys compare without regard to case; unknown keys and tables are not found.
  EXPECT_EQ(Text(info.data(), u"\\stringfileinfo\\080404B0\\companyname"), u"Tarnwell");
  EXPECT_EQ(Text(info.data(), u"\\StringFileInfo\\040904b0\\FileVersion"), u"<none>");
  EXPECT_EQ(Text(info.data(), u"\\StringFileInfo\\080404b0\\Comments"), u"<none>");
  EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST_F(FileVersion, FailuresSayWhy) {
  const fs::path dir = machine_.Host(u"C:\\data");
  fs::create_directories(dir);
  std::ofstream(dir / "notes.txt") << "just text";
  std::string error;
  ASSERT_TRUE(rf::WriteElfWithSection(dir / "nosection.exe", ".data", {1, 2, 3, 4}, error));
  WriteProgram(dir / "pictures.exe", {Resource(10, 1, {1, 2, 3})});
  WriteProgram(dir / "otherid.exe", {Resource(16, 2, VersionBlock(1, 1, u"1"))});
  ASSERT_TRUE(rf::WriteElfWithSection(dir / "damaged.exe", ".rsrc", {0x10, 0, 0, 0, 0x20}, error));
  WriteProgram(dir / "badblock.exe", {Resource(16, 1, {0xFF, 0x7F, 0, 0, 0, 0})});

  struct Case {
    std::u16string path;
    win::DWORD error;
  };
  const std::vector<Case> cases = {
      {u"C:\\data\\missing.exe", win::ERROR_FILE_NOT_FOUND},
      {u"C:\\nofolder\\x.exe", win::ERROR_PATH_NOT_FOUND},
      {u"C:\\data\\notes.txt", win::ERROR_RESOURCE_DATA_NOT_FOUND},
      {u"C:\\data\\nosection.exe", win::ERROR_RESOURCE_DATA_NOT_FOUND},
      {u"C:\\data\\pictures.exe", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"C:\\data\\otherid.exe", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"C:\\data\\damaged.exe", win::ERROR_BAD_FORMAT},
      {u"C:\\data\\badblock.exe", win::ERROR_BAD_FORMAT},
  };
  for (const auto& c : cases) {
    win::SetLastError(0);
    DWORD handle = 0;
    EXPECT_EQ(win::GetFileVersionInfoSizeW(c.path.c_str(), &handle), 0u);
    EXPECT_EQ(win::GetLastError(), c.error) << std::string(c.path.begin(), c.path.end());
    std::uint8_t buffer[64];
    EXPECT_FALSE(win::GetFileVersionInfoW(c.path.c_str(), 0, sizeof buffer, buffer));
  }
}

TEST_F(FileVersion, ACopyCutToASmallBufferKeepsQueriesInsideIt) {
  WriteProgram(machine_.Host(app_), {Resource(16, 1, VersionBlock(0x00010000, 0, u"1.0.0.0"))});
  const DWORD full = win::GetFileVersionInfoSizeW(app_.c_str(), nullptr);
  ASSERT_GT(full, 120u);
  // Room for the root and its fixed information only: the string tables are cut away.
  std::vector<std::uint8_t> buffer(full + 64, 0xCC);
  const DWORD cut = 6 + 32 + 2 + 52;
  ASSERT_TRUE(win::GetFileVersionInfoW(app_.c_str(), 0, cut, buffer.data()));
  EXPECT_EQ(buffer[cut], 0xCC);  // nothing written past the given length
  void* p = nullptr;
  UINT len = 0;
  EXPECT_TRUE(win::VerQueryValueW(buffer.data(), u"\\", &p, &len));
  EXPECT_FALSE(win::VerQueryValueW(buffer.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &p, &len));

  // Even when the bytes after the cut happen to hold the rest of the block, a query only looks
  // at what the caller said the buffer holds.
  ASSERT_TRUE(win::GetFileVersionInfoW(app_.c_str(), 0, full, buffer.data()));
  ASSERT_TRUE(win::VerQueryValueW(buffer.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &p, &len));
  ASSERT_TRUE(win::GetFileVersionInfoW(app_.c_str(), 0, cut, buffer.data()));
  EXPECT_FALSE(win::VerQueryValueW(buffer.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &p, &len));
}

TEST_F(FileVersion, TheUninstallerCarriesItsVersion) {
  const std::u16string copy = u"C:\\Program Files (x86)\\Orvy\\Uninstall.exe";
  fs::create_directories(machine_.Host(copy).parent_path());
  fs::copy_file(fs::path(ORVY_BIN_DIR) / "Uninstall.exe", machine_.Host(copy));
  auto info = Info(copy);
  ASSERT_FALSE(info.empty());
  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(win::VerQueryValueW(info.data(), u"\\", &p, &len));
  const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, 1u);  // VFT_APP
  EXPECT_EQ(Text(info.data(), u"\\StringFileInfo\\080404b0\\CompanyName"), u"Tarnwell");
  EXPECT_EQ(Text(info.data(), u"\\StringFileInfo\\080404b0\\ProductName"), u"Orvy动态壁纸");
  EXPECT_EQ(Text(info.data(), u"\\StringFileInfo\\080404b0\\FileVersion"), u"1.0.0.1");
}

}  // namespace
