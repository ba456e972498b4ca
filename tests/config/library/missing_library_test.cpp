// Without the archive library nothing can be extracted. A process of its own: the library, once
// loaded, stays loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/resource_unpack.h"
#include "config/setup_config.h"
#include "tests/support/temp_machine.h"

namespace {

TEST(ArchiveLibrary, MissingLibraryFailsAndNothingIsExtracted) {
  testing_support::TempMachine machine;
  EXPECT_FALSE(Load7zLibrary(u"C:\\nowhere\\7z.dll"));
  EXPECT_EQ(Extract7zArchive(u"C:\\a.7z", u"C:\\out"), -1);
  // The program's own archive is there; only the library to read it is missing.
  std::filesystem::create_directories(machine.Host(u"C:\\run"));
  std::filesystem::copy_file(std::filesystem::path(ORVY_BIN_DIR) / "Uninstall.exe",
                             machine.Host(u"C:\\run\\Uninstall.exe"));
  win::HMODULE exe = win::LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  CResourceUnpack resource;
  ASSERT_TRUE(resource.Init(exe, MakeIntResource(209), u"SETUPCONFIG"));
  CSetupConfig config;
  EXPECT_FALSE(config.LoadFromResource(exe, MakeIntResource(209), u"SETUPCONFIG", u"vanta.zvkprj"));
}

}  // namespace
