#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/self_child.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

// The value's strings as they are stored, empty ones included.
std::vector<std::string> PendingStrings() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return {"<no key>"};
  }
  DWORD type = 0, size = 0;
  LSTATUS r = RegQueryValueExW(key, u"PendingFileRenameOperations", nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (r == ERROR_SUCCESS) r = RegQueryValueExW(key, u"PendingFileRenameOperations", nullptr, &type, data.data(), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return {"<none>"};
  EXPECT_EQ(type, REG_MULTI_SZ);
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data.data(), units.size() * 2);
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'\0') {
      out.push_back(text::Utf16ToUtf8(units.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

TEST(DelayUntilReboot, AppendsPairsToPendingFileRenameOperations) {
  testing_support::TempMachine machine;
  std::ofstream(machine.Host(u"C:\\locked.dll")) << "x";
  ASSERT_TRUE(MoveFileExW(u"c:\\locked.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\a.tmp", u"C:\\b.tmp", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\.temp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\c.tmp", u"D:\\d.tmp", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  // Nothing happens to the files now; the pairs are kept in order, an empty target meaning delete,
  // and the list ends with one extra zero.
  EXPECT_TRUE(fs::exists(machine.Host(u"C:\\locked.dll")));
  EXPECT_EQ(PendingStrings(),
            (std::vector<std::string>{"\\??\\C:\\locked.dll", "", "\\??\\C:\\a.tmp", "\\??\\C:\\b.tmp",
                                      "\\??\\C:\\.temp", "", "\\??\\C:\\c.tmp", "!\\??\\D:\\d.tmp", ""}));
  EXPECT_FALSE(MoveFileExW(u"C:\\x", u"C:\\y", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DelayUntilReboot, RefusedWithoutTheRightAndNothingRecorded) {
  struct Case {
    bool privilege, elevated;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    win::backend::MachineConfig config;
    config.rebootOpsPrivilege = c.privilege;
    config.elevated = c.elevated;
    testing_support::TempMachine machine(config);
    EXPECT_FALSE(MoveFileExW(u"C:\\f.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(PendingStrings(), (std::vector<std::string>{"<none>"}));
  }
}

// Runs in its own process: adds 25 entries named after ORVY_TEST_TAG.
TEST(DelayUntilReboot, DISABLED_ChildAddsEntries) {
  const std::u16string tag = text::Utf8ToUtf16(std::getenv("ORVY_TEST_TAG"));
  for (int i = 0; i < 25; ++i) {
    const std::u16string name = u"C:\\" + tag + text::Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(MoveFileExW(name.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  }
}

TEST(DelayUntilReboot, ProcessesAddingAtOnceLoseNothing) {
  testing_support::TempMachine machine;
  {
    testing_support::TestChild a("DelayUntilReboot.DISABLED_ChildAddsEntries", {{"ORVY_TEST_TAG", "a"}});
    testing_support::TestChild b("DelayUntilReboot.DISABLED_ChildAddsEntries", {{"ORVY_TEST_TAG", "b"}});
    EXPECT_EQ(a.Wait(), 0) << a.Stderr();
    EXPECT_EQ(b.Wait(), 0) << b.Stderr();
  }
  const auto strings = PendingStrings();
  ASSERT_EQ(strings.size(), 101u);  // 50 pairs and the terminator
  std::set<std::string> sources;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    sources.insert(strings[i]);
    EXPECT_EQ(strings[i + 1], "");
  }
  EXPECT_EQ(sources.size(), 50u);
}

}  // namespace
