#include "base/os/os_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/os/os_version_check.h"
#include "platform/linux/osinfo/osinfo_backend.h"
#include "platform/linux/osinfo/system_files.h"
#include "platform/linux/resfmt/elf_section.h"
#include "platform/linux/resfmt/res_format.h"
#include "platform/linux/resfmt/version_block.h"
#include "tests/support/self_child.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace rf = win::backend::resfmt;
namespace fs = std::filesystem;
using testing_support::TempMachine;

namespace {

win::backend::MachineConfig Windows(win::DWORD major, win::DWORD minor, win::DWORD build, bool is64) {
  win::backend::MachineConfig c;
  c.versionMajor = major;
  c.versionMinor = minor;
  c.versionBuild = build;
  c.is64Bit = is64;
  return c;
}

// A program file whose version block has the fixed numbers and, when given, a text version
// listed under its translation.
void WriteVersioned(const fs::path& host, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d,
                    const std::u16string& text, size_t padding = 0) {
  rf::FixedFileInfo fixed;
  fixed.fileVersionMS = (std::uint32_t{a} << 16) | b;
  fixed.fileVersionLS = (std::uint32_t{c} << 16) | d;
  std::vector<rf::StringTable> tables;
  if (!text.empty()) {
    rf::StringTable t;
    t.language = 0x0804;
    t.codePage = 1200;
    t.values = {{u"FileVersion", text}};
    if (padding) t.values.push_back({u"Comments", std::u16string(padding, u'x')});
    tables.push_back(t);
  }
  rf::ResEntry e;
  e.type = rf::ResId::Number(16);
  e.name = rf::ResId::Number(1);
  e.data = rf::BuildVersionBlock(rf::MakeVersionTree(fixed, tables));
  fs::create_directories(host.parent_path());
  std::string error;
  ASSERT_TRUE(rf::WriteElfWithSection(host, ".rsrc", rf::WriteRes({e}), error)) << error;
}

TEST(OsHelpers, VersionAndBitnessFollowTheMachine) {
  struct Case {
    win::backend::MachineConfig config;
    bool windows10, is64, wow64;
  };
  const Case cases[] = {
      {Windows(10, 0, 19045, true), true, true, true},  {Windows(10, 0, 22631, false), true, false, false},
      {Windows(6, 4, 9841, false), true, false, false},  // early Windows 10 previews
      {Windows(6, 3, 9600, true), false, true, true},   {Windows(5, 1, 2600, false), false, false, false},
  };
  for (const auto& c : cases) {
    TempMachine machine(c.config);
    const auto v = GetNtVersionNumbers();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, c.config.versionMajor);
    EXPECT_EQ(v->minor, c.config.versionMinor);
    EXPECT_EQ(v->build, c.config.versionBuild) << "the marker bits above the build are dropped";
    EXPECT_EQ(ComputeIsWindows10OrLater(), c.windows10) << v->major << "." << v->minor;
    EXPECT_EQ(ComputeIs64BitWindows(), c.is64) << v->major << "." << v->minor;
    EXPECT_EQ(IsWow64(), c.wow64);
  }
}

TEST(OsHelpers, FileVersionStringPrefersTheCleanedTextOnlyWhereAsked) {
  TempMachine machine;
  const std::u16string app = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";
  struct Case {
    const char* what;
    std::u16string text;
    bool preferText;
    std::u16string expected;
  };
  const Case cases[] = {
      {"64-bit Windows 10 ignores extra words", u"3.2.1.45 beta", false, u"3.2.1.45"},
      {"32-bit Windows 10 cleans the text", u"3, 2, 1, 45", true, u"3.2.1.45"},
      {"the text wins when it differs", u"4, 0, 0, 1 build", true, u"4.0.0.1build"},
      {"no text version: the fixed one", u"", true, u"3.2.1.45"},
  };
  for (const auto& c : cases) {
    WriteVersioned(machine.Host(app), 3, 2, 1, 45, c.text);
    std::u16string version = u"unchanged";
    ASSERT_TRUE(GetFileVersionStringPreferringText(app.c_str(), c.preferText, version)) << c.what;
    EXPECT_EQ(version, c.expected) << c.what;
  }
  // This machine is 64-bit Windows 10: the fixed numbers.
  WriteVersioned(machine.Host(app), 3, 2, 1, 45, u"9, 9, 9, 9");
  std::u16string version;
  ASSERT_TRUE(GetFileVersionString(app.c_str(), version));
  EXPECT_EQ(version, u"3.2.1.45");
  EXPECT_FALSE(GetFileVersionString(u"C:\\Windows\\notepad.exe", version));
  EXPECT_FALSE(GetFileVersionString(nullptr, version));
}

// The bitness and the version are asked once per process, so each machine gets a fresh one.
TEST(OsHelpers, DISABLED_ChildReadsTheVersionString) {
  const bool is64 = std::getenv("ORVY_OS_IS64")[0] == '1';
  const auto major = static_cast<win::DWORD>(std::atoi(std::getenv("ORVY_OS_MAJOR")));
  TempMachine machine(Windows(major, major == 10 ? 0 : 3, major == 10 ? 19045 : 9600, is64));
  const std::u16string app = u"C:\\Program Files\\Orvy\\orvywp.exe";
  WriteVersioned(machine.Host(app), 3, 2, 1, 45, u"4, 0, 0, 1");
  std::u16string version;
  ASSERT_TRUE(GetFileVersionString(app.c_str(), version));
  EXPECT_EQ(text::Utf16ToUtf8(version), std::getenv("ORVY_OS_EXPECTED"));
}

TEST(OsHelpers, OnlyThirtyTwoBitWindows10PrefersTheTextVersion) {
  const struct {
    const char* is64;
    const char* major;
    const char* expected;
  } cases[] = {
      {"0", "10", "4.0.0.1"},
      {"1", "10", "3.2.1.45"},
      {"0", "6", "3.2.1.45"},
  };
  for (const auto& c : cases) {
    testing_support::TestChild child(
        "OsHelpers.DISABLED_ChildReadsTheVersionString",
        {{"ORVY_OS_IS64", c.is64}, {"ORVY_OS_MAJOR", c.major}, {"ORVY_OS_EXPECTED", c.expected}});
    EXPECT_EQ(child.Wait(), 0) << "64-bit " << c.is64 << ", major " << c.major << "\n" << child.Stderr();
  }
}

TEST(OsHelpers, FixedFileVersionRespectsCapacityAndSizeLimit) {
  TempMachine machine;
  const std::u16string app = u"C:\\app\\app.exe";
  WriteVersioned(machine.Host(app), 10, 20, 300, 4000, u"x");
  char16_t buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  ASSERT_TRUE(GetFixedFileVersion(app.c_str(), buffer, 32));
  EXPECT_EQ(std::u16string(buffer), u"10.20.300.4000");
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  ASSERT_TRUE(GetFixedFileVersion(app.c_str(), buffer, 6));
  EXPECT_EQ(std::u16string(buffer), u"10.20");  // capacity - 1 characters and a terminator
  EXPECT_EQ(buffer[6], u'#');                   // nothing past the capacity
  EXPECT_FALSE(GetFixedFileVersion(app.c_str(), buffer, 0));
  EXPECT_FALSE(GetFixedFileVersion(nullptr, buffer, 32));
  EXPECT_FALSE(GetFixedFileVersion(app.c_str(), nullptr, 32));
  // A version block above 16383 bytes is refused.
  WriteVersioned(machine.Host(app), 1, 0, 0, 0, u"1.0", 9000);
  EXPECT_FALSE(GetFixedFileVersion(app.c_str(), buffer, 32));
  std::u16string version;
  EXPECT_TRUE(GetFileVersionStringPreferringText(app.c_str(), false, version));
}

TEST(OsHelpers, DebugPrivilegeVariantsReportDifferently) {
  struct Case {
    bool elevated, held;
    bool full, adjustOnly;
  };
  const Case cases[] = {
      {true, true, true, true},
      {true, false, false, true},  // adjusting succeeds though nothing was assigned
      {false, true, false, true},
  };
  for (const auto& c : cases) {
    auto config = Windows(10, 0, 19045, true);
    config.elevated = c.elevated;
    config.debugPrivilege = c.held;
    {
      TempMachine machine(config);
      EXPECT_EQ(EnableDebugPrivilege(), c.full) << c.elevated << c.held;
      EXPECT_EQ(win::backend::IsPrivilegeEnabled(20), c.full);
    }
    TempMachine machine(config);
    EXPECT_EQ(EnableDebugPrivilegeAdjustOnly(), c.adjustOnly) << c.elevated << c.held;
    EXPECT_EQ(win::backend::IsPrivilegeEnabled(20), c.full);
  }
}

TEST(OsVersionCheck, TakesTheHighestOfTheSystemCallsAndTheKernelFile) {
  struct Case {
    const char* what;
    win::backend::MachineConfig config;
    bool rewriteKernel;  // the kernel file carries 10.0.19045 whatever machine.json says
    win::DWORD major, minor, build;
    COSVersionCheck::Source source;
  };
  const Case cases[] = {
      {"ntdll beats the capped classic call", Windows(10, 0, 19045, false), false, 10, 0, 19045,
       COSVersionCheck::kSystemCalls},
      {"a newer kernel file wins", Windows(6, 3, 9600, false), true, 10, 0, 19045, COSVersionCheck::kKernelFile},
      {"64-bit Windows: the kernel file through Sysnative", Windows(6, 3, 9600, true), true, 10, 0, 19045,
       COSVersionCheck::kKernelFile},
      {"an equal kernel file changes nothing", Windows(10, 0, 18363, false), true, 10, 0, 18363,
       COSVersionCheck::kSystemCalls},
      {"Windows 5 under WOW64 stops at the classic call", Windows(5, 2, 3790, true), true, 5, 2, 3790,
       COSVersionCheck::kSystemCalls},
  };
  for (const auto& c : cases) {
    TempMachine machine(c.config);
    if (c.rewriteKernel) {
      std::string error;
      ASSERT_TRUE(win::backend::WriteKernelImage(machine.Root(), Windows(10, 0, 19045, true), error)) << error;
    }
    COSVersionCheck check;
    EXPECT_EQ(check.GetSource(), COSVersionCheck::kUndetermined);
    EXPECT_EQ(check.Major(), c.major) << c.what;
    EXPECT_EQ(check.Minor(), c.minor) << c.what;
    EXPECT_EQ(check.Build(), c.build) << c.what;
    EXPECT_EQ(check.GetSource(), c.source) << c.what;
  }
}

}  // namespace
