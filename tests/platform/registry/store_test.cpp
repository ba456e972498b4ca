#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/registry/registry_store.h"
#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;
using regtest::Key;

// Runs `body` in `n` child processes at once; returns how many exited with 0.
template <typename Body>
int RunChildren(int n, Body body) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body(i));
    pids.push_back(pid);
  }
  int ok = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++ok;
  }
  return ok;
}

TEST(RegistryStore, ProcessesWritingAtOnceLoseNothing) {
  testing_support::TempMachine machine;  // no registry.db yet: the children race to create it
  constexpr int kChildren = 6;
  constexpr int kValues = 40;
  const int ok = RunChildren(kChildren, [](int child) {
    for (int j = 0; j < kValues; ++j) {
      Key k;
      if (regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Concurrent", k) != ERROR_SUCCESS) return 1;
      const std::u16string name = text::Utf8ToUtf16("c" + std::to_string(child) + "_" + std::to_string(j));
      if (regtest::SetDword(k.get(), name.c_str(), static_cast<DWORD>(child * 1000 + j)) != ERROR_SUCCESS) return 2;
    }
    return 0;
  });
  ASSERT_EQ(ok, kChildren);
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Concurrent", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  const auto names = regtest::ValueNames(k.get());
  EXPECT_EQ(names.size(), static_cast<size_t>(kChildren * kValues));
  EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), names.size());
  DWORD v = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(k.get(), u"c5_39", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 5039u);
}

TEST(RegistryStore, ExactlyOneProcessCreatesAKey) {
  testing_support::TempMachine machine;
  Key warm;  // the database exists before the race this time
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software", warm), ERROR_SUCCESS);
  constexpr int kChildren = 6;
  const int opened = RunChildren(kChildren, [](int) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Race\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        &disposition) != ERROR_SUCCESS) {
      return 2;
    }
    RegCloseKey(k);
    return disposition == REG_OPENED_EXISTING_KEY ? 0 : 1;
  });
  EXPECT_EQ(opened, kChildren - 1);
}

TEST(RegistryStore, ForkedChildUsesAnInheritedHandleThroughItsOwnConnection) {
  testing_support::TempMachine machine;
  Key k;
  ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Inherited", k), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetDword(k.get(), u"parent", 1), ERROR_SUCCESS);
  const HKEY inherited = k.get();
  // Children write at once through the handle they inherited.
  EXPECT_EQ(RunChildren(4,
                        [inherited](int child) {
                          for (int j = 0; j < 100; ++j) {
                            const std::u16string name =
                                text::Utf8ToUtf16(std::to_string(child) + "_" + std::to_string(j));
                            if (regtest::SetDword(inherited, name.c_str(), 1) != ERROR_SUCCESS) return 1;
                          }
                          return 0;
                        }),
            4);
  EXPECT_EQ(regtest::ValueNames(k.get()).size(), 401u);
  EXPECT_EQ(regtest::SetDword(k.get(), u"parent again", 1), ERROR_SUCCESS);  // the parent's connection still works
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegistryStore, DamagedDatabaseIsReportedAndLeftAlone) {
  const struct {
    const char* what;
    bool foreign;  // an SQLite database of something else
    std::string content;
    const char* expected;
  } cases[] = {
      {"garbage", false, std::string(8192, 'x'), "damaged"},
      {"empty file", false, "", "holds no registry"},
      {"foreign database", true, "", "not a registry database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempMachine machine;
    const auto file = machine.Root() / "registry.db";
    if (c.foreign) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1)", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    } else {
      std::ofstream(file, std::ios::binary) << c.content;
    }
    const std::string before = ReadAll(file);
    Key k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, k.out()), ERROR_BADDB);
    EXPECT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", k), ERROR_BADDB);
    std::string error;
    EXPECT_EQ(backend::reg::Store::ForCurrentMachine(&error), nullptr);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_TRUE(ReadAll(file) == before) << "the damaged file was changed";
  }
}

}  // namespace
