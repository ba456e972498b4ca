#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;
using regtest::Key;

TEST(RegistryThreads, OneHandleSharedByThreadsLosesNothing) {
  testing_support::TempMachine machine;
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Threads", k), ERROR_SUCCESS);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int j = 0; j < 50; ++j) {
        const std::u16string name = text::Utf8ToUtf16(std::to_string(t) + "_" + std::to_string(j));
        EXPECT_EQ(regtest::SetDword(k.get(), name.c_str(), 1), ERROR_SUCCESS);
        regtest::ValueNames(k.get());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(regtest::ValueNames(k.get()).size(), 200u);
}

TEST(RegistryThreads, ThreadsOpeningCreatingAndDeletingAtOnce) {
  testing_support::TempMachine machine;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int j = 0; j < 20; ++j) {
        const std::u16string path = text::Utf8ToUtf16("Software\\T" + std::to_string(t) + "\\k" + std::to_string(j));
        Key k;
        EXPECT_EQ(regtest::Create(HKEY_CURRENT_USER, path.c_str(), k), ERROR_SUCCESS);
        EXPECT_EQ(regtest::SetDword(k.get(), u"v", 1), ERROR_SUCCESS);
        regtest::SubKeys(HKEY_CURRENT_USER);
      }
      const std::u16string root = text::Utf8ToUtf16("Software\\T" + std::to_string(t));
      EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()), ERROR_SUCCESS);
    });
  }
  for (auto& t : threads) t.join();
  Key software;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, software.out()), ERROR_SUCCESS);
  for (const auto& name : regtest::SubKeys(software.get())) EXPECT_NE(name.substr(0, 1), u"T");
}

}  // namespace
