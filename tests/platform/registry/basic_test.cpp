#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

class RegistryBasic : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
};

std::vector<BYTE> Sz(std::u16string_view s, bool terminator) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

TEST_F(RegistryBasic, CreateSetQueryAndReopenKeepsBytesTypeAndDisposition) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\OrvyWallPaper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const auto noTerm = Sz(u"2026-12-12", false);
  ASSERT_EQ(RegSetValueExW(key, u"unistdate", 0, REG_SZ, noTerm.data(), static_cast<DWORD>(noTerm.size())),
            ERROR_SUCCESS);
  const DWORD pid = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, u"pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\orvywallpaper", 0, nullptr, 0, KEY_READ, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(again);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ORVYWALLPAPER", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"UNISTDATE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, noTerm.size());  // stored as written: no terminator
  std::vector<BYTE> small(4);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"unistdate", nullptr, &type, small.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, noTerm.size());
  std::vector<BYTE> buf(64);
  size = 64;
  ASSERT_EQ(RegQueryValueExW(key, u"unistdate", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), noTerm);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueExW(key, u"pid", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, pid);
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A read-only handle cannot write.
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nope", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

}  // namespace
