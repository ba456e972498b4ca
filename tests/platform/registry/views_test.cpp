#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/registry/registry_backend.h"
#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;
using regtest::Key;

// Each test runs as the product does (a 32-bit program) unless it says otherwise.
class RegistryViews : public ::testing::Test {
 protected:
  void SetUp() override { backend::SetRegistryProgramIs64Bit(false); }
  void TearDown() override { backend::SetRegistryProgramIs64Bit(false); }
};

TEST_F(RegistryViews, ThirtyTwoBitProgramOnSixtyFourBitWindowsIsRedirected) {
  testing_support::TempMachine machine;
  {
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"Software\\Tollan2\\Karrow", k), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(k.get(), u"mid", u"32"), ERROR_SUCCESS);
  }
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Tollan2\\Karrow", KEY_WOW64_64KEY));
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2", KEY_WOW64_64KEY));
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2", KEY_WOW64_32KEY));
  // An explicit WOW6432Node step reaches the same key from either view.
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Tollan2\\Karrow"));

  // The 64-bit view has its own value of the same name.
  {
    Key k64;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2\\Karrow", k64, KEY_ALL_ACCESS | KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(k64.get(), u"mid", u"64"), ERROR_SUCCESS);
  }
  const struct {
    REGSAM view;
    const char16_t* expected;
  } reads[] = {{0, u"32"}, {KEY_WOW64_32KEY, u"32"}, {KEY_WOW64_64KEY, u"64"}};
  for (const auto& r : reads) {
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2\\Karrow", 0, KEY_READ | r.view, k.out()),
              ERROR_SUCCESS);
    DWORD type = 0;
    LSTATUS status = 0;
    EXPECT_EQ(regtest::Raw(k.get(), u"mid", &type, &status), regtest::Utf16Bytes(r.expected, true)) << r.view;
  }
  // Deleting in one view leaves the other.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2\\Karrow", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2\\Karrow"));
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2\\Karrow", KEY_WOW64_64KEY));
}

TEST_F(RegistryViews, SharedAndUnredirectedKeysAreTheSameInBothViews) {
  testing_support::TempMachine machine;
  const char16_t* shared[] = {
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe",
      u"SOFTWARE\\Classes\\OrvyWallpaper",
      u"SYSTEM\\CurrentControlSet\\Services\\orvydrv",
  };
  for (const char16_t* path : shared) {
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, path, k), ERROR_SUCCESS);
    EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY)) << text::Utf16ToUtf8(path);
  }
  // Run and Uninstall are redirected; a 32-bit program's COM classes are too.
  const char16_t* redirected[] = {
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\orvywp",
      u"SOFTWARE\\Classes\\CLSID\\{00000000-1111-2222-3333-444444444444}",
  };
  for (const char16_t* path : redirected) {
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, path, k), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(k.get(), u"marker32", 1), ERROR_SUCCESS);
    Key k64;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, k64.out()) == ERROR_SUCCESS &&
                  RegQueryValueExW(k64.get(), u"marker32", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS,
              false)
        << text::Utf16ToUtf8(path);
  }
  EXPECT_EQ(backend::RegistryPhysicalPath(u"HKLM\\Software\\Classes\\CLSID\\x", false),
            u"HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\CLSID\\x");
  EXPECT_EQ(backend::RegistryPhysicalPath(u"HKCU\\Software\\Run", false),
            u"HKEY_USERS\\S-1-5-21-1004336348-1177238915-682003330-1001\\Software\\Run");
}

TEST_F(RegistryViews, SixtyFourBitProgramSeesTheNativeView) {
  testing_support::TempMachine machine;
  backend::SetRegistryProgramIs64Bit(true);
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Native", k), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Native"));
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Native", KEY_WOW64_32KEY));
}

TEST_F(RegistryViews, ThirtyTwoBitWindowsHasNoRedirection) {
  backend::MachineConfig config;
  config.is64Bit = false;
  testing_support::TempMachine machine(config);
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2", k), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2", KEY_WOW64_64KEY));
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan2", KEY_WOW64_32KEY));
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node"));
}

TEST_F(RegistryViews, ClassesRootMergesUserOverMachine) {
  testing_support::TempMachine machine;
  {
    Key m, u, onlyMachine;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\OrvyWallpaper", m), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(m.get(), u"", u"machine"), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Classes\\OrvyWallpaper", u), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(u.get(), u"", u"user"), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.orvy", onlyMachine), ERROR_SUCCESS);
    Key onlyUser;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Classes\\.user", onlyUser), ERROR_SUCCESS);
  }
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"OrvyWallpaper", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  DWORD type = 0;
  LSTATUS status = 0;
  EXPECT_EQ(regtest::Raw(k.get(), u"", &type, &status), regtest::Utf16Bytes(u"user", true));
  EXPECT_TRUE(regtest::Exists(HKEY_CLASSES_ROOT, u".orvy"));
  auto names = regtest::SubKeys(HKEY_CLASSES_ROOT);
  EXPECT_EQ(names, (std::vector<std::u16string>{u".orvy", u".user", u"OrvyWallpaper"}));

  // Deleting through the merged root removes the user's copy first, then the machine's.
  EXPECT_EQ(SHDeleteKeyW(HKEY_CLASSES_ROOT, u"OrvyWallpaper"), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Classes\\OrvyWallpaper"));
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\OrvyWallpaper"));
  EXPECT_EQ(SHDeleteKeyW(HKEY_CLASSES_ROOT, u"OrvyWallpaper"), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_CLASSES_ROOT, u"OrvyWallpaper"));

  // A new key below the merged root goes to the machine for an administrator.
  Key created;
  ASSERT_EQ(regtest::Create(HKEY_CLASSES_ROOT, u"NewProgId\\shell", created), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\NewProgId\\shell"));
}

TEST_F(RegistryViews, KeysOpenedBelowAViewHandleStayInThatView) {
  testing_support::TempMachine machine;
  {
    Key k64, k32;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3\\Child", k64, KEY_ALL_ACCESS | KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(k64.get(), u"side", u"64"), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3\\Child", k32, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(k32.get(), u"side", u"32"), ERROR_SUCCESS);
  }
  const struct {
    REGSAM parentView, childView;
    const char16_t* expected;
  } cases[] = {
      {KEY_WOW64_64KEY, 0, u"64"},
      {KEY_WOW64_32KEY, 0, u"32"},
      {0, 0, u"32"},  // the program's own view
      {KEY_WOW64_64KEY, KEY_WOW64_32KEY, u"32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parentView << "/" << c.childView);
    Key parent, child, created;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3", 0, KEY_ALL_ACCESS | c.parentView, parent.out()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(parent.get(), u"Child", 0, KEY_READ | c.childView, child.out()), ERROR_SUCCESS);
    DWORD type = 0;
    LSTATUS status = 0;
    EXPECT_EQ(regtest::Raw(child.get(), u"side", &type, &status), regtest::Utf16Bytes(c.expected, true));
    ASSERT_EQ(regtest::Create(parent.get(), u"Child", created, KEY_READ | c.childView), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Raw(created.get(), u"side", &type, &status), regtest::Utf16Bytes(c.expected, true));
  }
  Key parent64;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, parent64.out()),
      ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(parent64.get(), u"Child"), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3\\Child", KEY_WOW64_64KEY));
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollan3\\Child", KEY_WOW64_32KEY));
}

TEST_F(RegistryViews, ClassesRootShowsTheValuesOfBothSides) {
  testing_support::TempMachine machine;
  Key m;
  ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\OrvyFile", m), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(m.get(), u"", u"machine default"), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(m.get(), u"MachineOnly", u"m"), ERROR_SUCCESS);

  // A handle opened while only the machine's side exists.
  Key merged;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"OrvyFile", 0, KEY_READ, merged.out()), ERROR_SUCCESS);
  Key u;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Classes\\OrvyFile", u), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(u.get(), u"", u"user default"), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(u.get(), u"UserOnlyLongerName", u"uu"), ERROR_SUCCESS);

  Key later;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"OrvyFile", 0, KEY_READ, later.out()), ERROR_SUCCESS);
  for (HKEY h : {merged.get(), later.get()}) {
    DWORD type = 0;
    LSTATUS status = 0;
    EXPECT_EQ(regtest::Raw(h, u"", &type, &status), regtest::Utf16Bytes(u"user default", true));
    EXPECT_EQ(regtest::Raw(h, u"MachineOnly", &type, &status), regtest::Utf16Bytes(u"m", true));
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(regtest::Raw(h, u"UserOnlyLongerName", &type, &status), regtest::Utf16Bytes(u"uu", true));
    EXPECT_EQ(regtest::ValueNames(h), (std::vector<std::u16string>{u"", u"UserOnlyLongerName", u"MachineOnly"}));
    DWORD values = 0xdeadbeef, maxName = 0xdeadbeef, maxData = 0xdeadbeef;
    ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 18u);
    EXPECT_EQ(maxData, regtest::Utf16Bytes(u"user default", true).size());  // the machine's default is hidden
  }

  // A new key goes to the machine's side when the machine has the parent, even if the user's
  // side has it too; to the user's side when only the user has the parent.
  Key shell;
  ASSERT_EQ(regtest::Create(later.get(), u"shell", shell), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\OrvyFile\\shell"));
  EXPECT_FALSE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Classes\\OrvyFile\\shell"));
  Key userOnly, userOnlyHandle, below;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly", userOnly), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"UserOnly", 0, KEY_ALL_ACCESS, userOnlyHandle.out()), ERROR_SUCCESS);
  ASSERT_EQ(regtest::Create(userOnlyHandle.get(), u"below", below), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly\\below"));
}

}  // namespace
