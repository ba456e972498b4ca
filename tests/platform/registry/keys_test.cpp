#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;
using regtest::Key;

class RegistryKeys : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
};

TEST_F(RegistryKeys, SubKeysEnumerateSortedWithoutRegardToCaseAndKeepTheirSpelling) {
  Key root;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Enum", root), ERROR_SUCCESS);
  for (const char16_t* name : {u"zeta", u"Alpha", u"beta", u"BETA\\child"}) {
    Key k;
    ASSERT_EQ(regtest::Create(root.get(), name, k), ERROR_SUCCESS);
  }
  EXPECT_EQ(regtest::SubKeys(root.get()), (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));

  char16_t name[5];
  DWORD chars = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(root.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 5;
  EXPECT_EQ(RegEnumKeyExW(root.get(), 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(regtest::SetString(root.get(), u"longer-name", u"0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryInfoKeyW(root.get(), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(maxName, 11u);
  EXPECT_EQ(maxData, 22u);
}

TEST_F(RegistryKeys, DeleteKeyRefusesSubKeysAndDeleteTreeRemovesEverything) {
  {
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a\\b\\c", k), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(k.get(), u"v", 1), ERROR_SUCCESS);
    Key side;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\other", side), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a\\b\\c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a\\b\\c"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a\\b"));

  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a"), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a"));
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\other"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\a"), ERROR_FILE_NOT_FOUND);

  // A null sub-key empties the key but keeps it.
  Key tree;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree", 0, KEY_ALL_ACCESS, tree.out()), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetDword(tree.get(), u"kept?", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(tree.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"));
  EXPECT_TRUE(regtest::SubKeys(tree.get()).empty());
  EXPECT_TRUE(regtest::ValueNames(tree.get()).empty());
  Key readOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree", 0, KEY_READ, readOnly.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(readOnly.get(), nullptr), ERROR_ACCESS_DENIED);
  // An empty sub-key is the same as a null one.
  {
    Key child;
    ASSERT_EQ(regtest::Create(tree.get(), u"child", child), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegDeleteTreeW(tree.get(), u""), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"));
  EXPECT_TRUE(regtest::SubKeys(tree.get()).empty());

  // The hives themselves stay.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeys, HandleOfADeletedKeyReportsKeyDeleted) {
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Gone", k), ERROR_SUCCESS);
  ASSERT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Gone"), ERROR_SUCCESS);
  EXPECT_EQ(regtest::SetDword(k.get(), u"v", 1), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(k.get(), u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  Key child;
  EXPECT_EQ(regtest::Create(k.get(), u"child", child), ERROR_KEY_DELETED);
  // Re-creating the path gives a new key; the old handle stays dead.
  Key again;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Gone", again), ERROR_SUCCESS);
  EXPECT_EQ(regtest::SetDword(k.get(), u"v", 1), ERROR_KEY_DELETED);
}

TEST_F(RegistryKeys, BadPathsAndHandles) {
  Key k;
  const struct {
    const char16_t* path;
    LSTATUS expected;
  } cases[] = {
      {u"\\Software", ERROR_BAD_PATHNAME}, {u"Software\\\\x", ERROR_BAD_PATHNAME},
      {u"Software\\", ERROR_SUCCESS},                             // trailing separators are accepted
      {u"Software\\\\", ERROR_SUCCESS},    {u"", ERROR_SUCCESS},  // a new handle to the same key
  };
  for (const auto& c : cases) {
    Key opened;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, opened.out()), c.expected);
  }
  const std::u16string tooLong(256, u'k');
  EXPECT_EQ(regtest::Create(HKEY_CURRENT_USER, tooLong.c_str(), k), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x7777770))), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeys, CreatingNeedsNoCreateRightOnTheParentHandle) {
  Key parent;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Parent", parent), ERROR_SUCCESS);
  Key readOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Parent", 0, KEY_READ, readOnly.out()), ERROR_SUCCESS);
  Key child;
  DWORD disposition = 0xdeadbeef;
  ASSERT_EQ(
      RegCreateKeyExW(readOnly.get(), u"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(), &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_TRUE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Parent\\child"));
}

TEST_F(RegistryKeys, CurrentUserIsTheUsersHiveOfTheMachineSid) {
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\OrvyWP", k), ERROR_SUCCESS);
  const std::u16string viaUsers = u"S-1-5-21-1004336348-1177238915-682003330-1001\\Software\\OrvyWP";
  EXPECT_TRUE(regtest::Exists(HKEY_USERS, viaUsers.c_str()));
}

TEST_F(RegistryKeys, StandardUserCannotWriteTheMachineHive) {
  win::backend::MachineConfig config;
  config.elevated = false;
  testing_support::TempMachine standard(config);
  Key k;
  EXPECT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_ALL_ACCESS, k.out()), ERROR_ACCESS_DENIED);
  Key read;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, read.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(regtest::SetDword(HKEY_LOCAL_MACHINE, u"v", 1), ERROR_ACCESS_DENIED);
  Key mine;
  EXPECT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Mine", mine), ERROR_SUCCESS);
  // Below the merged classes root a standard user's new key is the user's own.
  Key progId;
  EXPECT_EQ(regtest::Create(HKEY_CLASSES_ROOT, u"UserProgId", progId), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Classes\\UserProgId"));
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\UserProgId", KEY_WOW64_64KEY));
}

}  // namespace
