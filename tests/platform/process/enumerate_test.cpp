// Finding the machine's processes, their programs and modules, and ending them.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/module.h"
#include "tests/platform/process/process_fixture.h"

namespace process_test {
namespace {

std::vector<DWORD> AllIds() {
  std::vector<DWORD> ids(2048);
  DWORD bytes = 0;
  EXPECT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
  ids.resize(bytes / sizeof(DWORD));
  return ids;
}

bool Contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(ProcessTest, MachineProcessesAreListedWithTheirProgramsAndParents) {
  auto pi = Start(u"sleep 20000");
  const auto ids = AllIds();
  EXPECT_TRUE(Contains(ids, pi.dwProcessId));
  EXPECT_TRUE(Contains(ids, GetCurrentProcessId()));
  EXPECT_FALSE(Contains(ids, 1));  // the host's processes are not the machine's

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  bool found = false;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    if (e.th32ProcessID != pi.dwProcessId) continue;
    found = true;
    EXPECT_EQ(std::u16string(e.szExeFile), u"orvy_child.exe");
    EXPECT_EQ(e.th32ParentProcessID, GetCurrentProcessId());
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(found);
  CloseHandle(snap);

  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pi.dwProcessId);
  ASSERT_NE(h, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameExW(h, nullptr, path, MAX_PATH), kChild.size());
  EXPECT_EQ(std::u16string(path), kChild);
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(h, 0, path, &size));
  EXPECT_EQ(size, kChild.size());
  EXPECT_EQ(std::u16string(path), kChild);
  size = 10;
  EXPECT_FALSE(QueryFullProcessImageNameW(h, 0, path, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetProcessId(h), pi.dwProcessId);

  // Rights are checked per handle.
  EXPECT_FALSE(TerminateProcess(h, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE limited = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
  EXPECT_EQ(GetModuleFileNameExW(limited, nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(limited);
  CloseHandle(h);

  HANDLE killer = OpenProcess(PROCESS_TERMINATE, FALSE, pi.dwProcessId);
  ASSERT_TRUE(TerminateProcess(killer, 0xFFFFFFFF));
  CloseHandle(killer);
  EXPECT_EQ(Finish(pi), 0xFFFFFFFFu);
  EXPECT_FALSE(Contains(AllIds(), pi.dwProcessId));  // an ended process is gone from the list
}

TEST_F(ProcessTest, OpenProcessRefusesWhatIsNotTheMachines) {
  struct Case {
    DWORD pid;
    DWORD error;
  };
  const Case cases[] = {{0, ERROR_INVALID_PARAMETER}, {1, ERROR_ACCESS_DENIED}, {0x7FFFFFF0, ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pid);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, c.pid), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
  CloseHandle(self);
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
}

TEST_F(ProcessTest, ModuleSnapshotListsTheProgramThenMachineLibraries) {
  const std::u16string library = u"C:\\Program Files\\Orvy\\Utils\\OrvyHp.dll";
  auto pi = Start(u"load \"" + library + u"\" report " + ReportArg("m.txt") + u" sleep 20000");
  ReadReport("m.txt");  // the library is loaded by now

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pi.dwProcessId);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pi.dwProcessId);
  std::vector<std::u16string> paths;
  MODULEENTRY32W m{};
  m.dwSize = sizeof m;
  for (BOOL ok = Module32FirstW(snap, &m); ok; ok = Module32NextW(snap, &m)) {
    paths.push_back(m.szExePath);
    WCHAR viaHandle[MAX_PATH];
    ASSERT_GT(GetModuleFileNameExW(h, m.hModule, viaHandle, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(viaHandle), std::u16string(m.szExePath));
  }
  CloseHandle(snap);
  ASSERT_EQ(paths.size(), 2u);  // host libraries (libc, ...) are not part of the machine
  EXPECT_EQ(paths[0], kChild);
  EXPECT_EQ(paths[1], library);

  MODULEENTRY32W small{};
  small.dwSize = 8;
  HANDLE again = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pi.dwProcessId);
  EXPECT_FALSE(Module32FirstW(again, &small));
  CloseHandle(again);
  EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 1), INVALID_HANDLE_VALUE);

  TerminateProcess(h, 0);  // no PROCESS_TERMINATE on this handle
  CloseHandle(h);
  TerminateProcess(pi.hProcess, 0);
  Finish(pi);
}

}  // namespace
}  // namespace process_test
