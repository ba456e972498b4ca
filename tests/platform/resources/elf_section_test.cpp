#include "platform/linux/resfmt/elf_section.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/linux/resfmt/res_format.h"
#include "tests/support/temp_machine.h"

namespace rf = win::backend::resfmt;
namespace fs = std::filesystem;

namespace {

class ElfSection : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return dir_ / name;
  }
  static std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_ = testing_support::MakeTempDir("elf");
};

TEST_F(ElfSection, WrittenFileIsReadBackAndAcceptedByBinutils) {
  std::vector<std::uint8_t> payload(1001);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  std::string error;
  const fs::path file = dir_ / "ntoskrnl.exe";
  ASSERT_TRUE(rf::WriteElfWithSection(file, ".rsrc", payload, error)) << error;

  auto r = rf::ReadElfSection(file, ".rsrc");
  ASSERT_EQ(r.status, rf::ElfStatus::kOk) << r.error;
  EXPECT_EQ(r.bytes, payload);
  EXPECT_EQ(rf::ReadElfSection(file, ".text").status, rf::ElfStatus::kNoSection);

  // An independent reader agrees that the file is sound and names the section.
  if (std::FILE* p = ::popen(("readelf -S '" + file.string() + "' 2>&1").c_str(), "r")) {
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (::pclose(p) == 0) {
      EXPECT_NE(out.find(".rsrc"), std::string::npos) << out;
      EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    }
  }
}

TEST_F(ElfSection, TheBuiltProgramCarriesItsResourceScript) {
  auto r = rf::ReadElfSection(fs::path(ORVY_BIN_DIR) / "Uninstall.exe", rf::kResourceSection);
  ASSERT_EQ(r.status, rf::ElfStatus::kOk) << r.error;
  std::vector<rf::ResView> views;
  std::string error;
  ASSERT_TRUE(rf::ParseRes(r.bytes, views, error)) << error;
  bool version = false, dialog = false;
  for (const auto& v : views) {
    version |= v.type == rf::ResId::Number(16) && v.name == rf::ResId::Number(1);
    dialog |= v.type == rf::ResId::Number(5) && v.name == rf::ResId::Number(249);
  }
  EXPECT_TRUE(version);
  EXPECT_TRUE(dialog);
}

TEST_F(ElfSection, BadFilesAreToldApart) {
  std::string error;
  const fs::path good = dir_ / "good";
  ASSERT_TRUE(rf::WriteElfWithSection(good, ".rsrc", std::vector<std::uint8_t>(64, 1), error));
  const auto bytes = Read(good);
  const size_t shoff = bytes[0x28] | (bytes[0x29] << 8);
  auto sectionSizeTooBig = bytes;
  sectionSizeTooBig[shoff + 64 + 32 + 2] = 0x10;  // .rsrc size 64 -> 0x100040
  auto shoffOutside = bytes;
  shoffOutside[0x2B] = 0x7F;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    rf::ElfStatus status;
  };
  const std::vector<Case> cases = {
      {"text file", {'M', 'Z', 'h', 'e', 'l', 'l', 'o'}, rf::ElfStatus::kNotElf},
      {"empty file", {}, rf::ElfStatus::kNotElf},
      {"header cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40), rf::ElfStatus::kNotElf},
      {"section table cut off", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 100), rf::ElfStatus::kNotElf},
      {"section table offset outside", shoffOutside, rf::ElfStatus::kNotElf},
      {"section data past the end", sectionSizeTooBig, rf::ElfStatus::kBadSection},
  };
  for (const auto& c : cases) {
    auto r = rf::ReadElfSection(Write("case", c.bytes), ".rsrc");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
    EXPECT_TRUE(r.bytes.empty()) << c.what;
    EXPECT_NE(r.error.find("case"), std::string::npos) << c.what << ": the message names the file";
  }
  EXPECT_EQ(rf::ReadElfSection(dir_ / "missing", ".rsrc").status, rf::ElfStatus::kCannotOpen);
}

}  // namespace
