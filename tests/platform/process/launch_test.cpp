// Starting programs: how the command line reaches them, and how their end reaches us.
#include <unistd.h>

#include "platform/shellexec.h"
#include "platform/winternl.h"
#include "tests/platform/process/process_fixture.h"

namespace process_test {
namespace {

TEST_F(ProcessTest, ChildGetsWindowsArgumentsCommandLineAndShowCommand) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINIMIZED;
  const std::u16string args = u"report " + ReportArg("r.txt") + u" arg \"two words\" arg a\\\\\\\"b arg \"\" exit 7";
  auto pi = Start(args, &si);
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(Finish(pi), 7u);

  auto r = ReadReport("r.txt");
  EXPECT_EQ(r["cmdline"], "\"" + text::Utf16ToUtf8(kChild) + "\" " + text::Utf16ToUtf8(args));
  EXPECT_EQ(r["argv0"], text::Utf16ToUtf8(kChild));
  EXPECT_EQ(r["argv4"], "two words");
  EXPECT_EQ(r["argv6"], "a\\\"b");
  EXPECT_EQ(r["argv8"], "");
  EXPECT_EQ(r["program"], text::Utf16ToUtf8(kChild));
  EXPECT_EQ(r["show"], "2");
  EXPECT_EQ(r["parent"], std::to_string(getpid()));
}

TEST_F(ProcessTest, ChildGetsTheEnvironmentBlockItIsGiven) {
  ASSERT_NE(std::getenv("PATH"), nullptr);
  auto launch = [&](const std::string& report, void* block, DWORD flags) {
    std::u16string line = u"\"" + kChild + u"\" env ORVY_A env ORVY_B env PATH report " + ReportArg(report);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetLastError(0xdeadbeef);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, block, nullptr, &si, &pi))
      return GetLastError();
    Finish(pi);
    return DWORD{0};
  };
  std::u16string wide(u"ORVY_A=\u4e2d x\0ORVY_B=\0\0", 20);
  ASSERT_EQ(launch("wide.txt", wide.data(), CREATE_UNICODE_ENVIRONMENT), 0u);
  auto r = ReadReport("wide.txt");
  EXPECT_EQ(r["env.ORVY_A"], "\xe4\xb8\xad x");
  EXPECT_EQ(r.count("env.ORVY_B"), 1u);
  EXPECT_EQ(r["env.ORVY_B"], "");
  EXPECT_TRUE(ReadReportText("wide.txt").find("env.PATH unset") != std::string::npos);

  char ansi[] = "ORVY_A=ansi\0PATH=/nowhere\0";
  ASSERT_EQ(launch("ansi.txt", ansi, 0), 0u);
  r = ReadReport("ansi.txt");
  EXPECT_EQ(r["env.ORVY_A"], "ansi");
  EXPECT_EQ(r["env.PATH"], "/nowhere");
  EXPECT_TRUE(ReadReportText("ansi.txt").find("env.ORVY_B unset") != std::string::npos);

  std::u16string malformed(u"NOEQUALS\0\0", 10);
  EXPECT_EQ(launch("bad.txt", malformed.data(), CREATE_UNICODE_ENVIRONMENT), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessTest, ProgramIsFoundByTheWindowsRules) {
  struct Case {
    const char16_t* line;
    DWORD exitCode;
  };
  // Unquoted paths with blanks are tried prefix by prefix; ".exe" is implied.
  const Case cases[] = {
      {u"C:\\Program Files\\Orvy\\orvy_child.exe exit 3", 3},
      {u"c:\\program files\\orvy\\ORVY_CHILD exit 4", 4},
      {u"  \"C:\\Program Files\\Orvy\\orvy_child\" exit 5", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.line));
    std::u16string line = c.line;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << GetLastError();
    EXPECT_EQ(Finish(pi), c.exitCode);
  }
  // With an application name the line is only passed on.
  std::u16string line = u"anything exit 6";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(kChild.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, u"C:\\Program Files",
                             nullptr, &pi));
  EXPECT_EQ(Finish(pi), 6u);
}

TEST_F(ProcessTest, LaunchFailuresCarryTheWindowsErrors) {
  std::ofstream(machine_.Host(u"C:\\Program Files\\Orvy\\fake.exe")) << "MZ not really";
  fs::permissions(machine_.Host(u"C:\\Program Files\\Orvy\\fake.exe"), fs::perms::owner_all);
  struct Case {
    const char16_t* app;
    const char16_t* line;
    const char16_t* directory;
    DWORD error;
  };
  const Case cases[] = {
      {nullptr, u"C:\\Program Files\\Orvy\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"nowhere_at_all", nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, u"\"C:\\Program Files\\Orvy\\fake.exe\"", nullptr, ERROR_BAD_EXE_FORMAT},
      {kChild.c_str(), nullptr, u"C:\\NoSuchFolder", ERROR_DIRECTORY},
      {nullptr, nullptr, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? text::Utf16ToUtf8(c.line) : "(no line)");
    std::u16string line = c.line ? c.line : u"";
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessW(c.app, c.line ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, c.directory,
                                nullptr, &pi));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ProcessTest, ExitCodesKeepAllTheirBits) {
  auto pi = Start(u"exit 4294967295");  // (DWORD)-1, as a terminated helper reports
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 20000), WAIT_OBJECT_0);
  DWORD threadCode = 0;
  EXPECT_TRUE(GetExitCodeThread(pi.hThread, &threadCode));
  EXPECT_EQ(threadCode, 0xFFFFFFFFu);
  EXPECT_EQ(Finish(pi), 0xFFFFFFFFu);
  auto crashed = Start(u"die");  // killed by a signal: a failure, never success
  const DWORD code = Finish(crashed);
  EXPECT_NE(code, STILL_ACTIVE);
  EXPECT_NE(code, 0u);
}

TEST_F(ProcessTest, RunningProcessReportsStillActiveAndCanBeWaitedWithOthers) {
  auto pi = Start(u"sleep 20000");
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {never, pi.hProcess};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(Finish(pi), 9u);
  CloseHandle(never);
}

TEST_F(ProcessTest, ShellExecuteStartsProgramsAndHandsAddressesToTheBrowser) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  const std::u16string quoted = u"\"" + kChild + u"\"";  // callers may quote the file
  info.lpFile = quoted.c_str();
  const std::u16string params = u"report " + ReportArg("shell.txt") + u" exit 12";
  info.lpParameters = params.c_str();
  info.lpDirectory = u"C:\\Program Files\\Orvy\\Utils";
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
  EXPECT_GT(reinterpret_cast<std::intptr_t>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 12u);
  CloseHandle(info.hProcess);
  auto r = ReadReport("shell.txt");
  EXPECT_EQ(r["show"], "0");
  EXPECT_EQ(r["argv1"], "report");
  EXPECT_EQ(r["hostcwd"], machine_.Host(u"C:\\Program Files\\Orvy\\Utils").string());

  HINSTANCE web =
      ShellExecuteW(nullptr, u"open", u"https://www.example.com/reinstall", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<std::intptr_t>(web), 32);
  std::ifstream log(machine_.Root() / "run" / "browser.log");
  std::string opened;
  std::getline(log, opened);
  EXPECT_EQ(opened, "https://www.example.com/reinstall");

  EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, u"print", kChild.c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(
                ShellExecuteW(nullptr, nullptr, u"C:\\Program Files\\Orvy\\gone.exe", nullptr, nullptr, 1)),
            SE_ERR_FNF);
}

TEST_F(ProcessTest, ParentIdSurvivesTheParent) {
  // The child starts a grandchild and ends; the grandchild still names the child as its parent
  // (Linux re-parents orphans, Windows does not).
  const std::u16string grandchild =
      u"\\\"" + kChild + u"\\\" sleep 300 report " + ReportArg("grand.txt") + u" sleep 20000";
  auto pi = Start(u"report " + ReportArg("child.txt") + u" spawn \"" + grandchild + u"\" exit 0");
  const DWORD childPid = pi.dwProcessId;
  EXPECT_EQ(Finish(pi), 0u);
  auto child = ReadReport("child.txt");
  auto grand = ReadReport("grand.txt");
  EXPECT_EQ(child["parent"], std::to_string(getpid()));
  EXPECT_EQ(grand["parent"], std::to_string(childPid));
  EXPECT_EQ(grand["program"], text::Utf16ToUtf8(kChild));

  // Asked from outside, through a process handle with query rights, as a 32-bit caller asks.
  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  auto query = GetProcAddressAs<NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
  ASSERT_NE(query, nullptr);
  const DWORD grandPid = static_cast<DWORD>(std::stoul(grand["pid"]));
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, grandPid);
  ASSERT_NE(h, nullptr);
  PROCESS_BASIC_INFORMATION info{};
  ASSERT_EQ(query(h, ProcessBasicInformation, &info, sizeof info, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(info.UniqueProcessId, grandPid);
  EXPECT_EQ(info.InheritedFromUniqueProcessId, childPid);
  CloseHandle(h);
  HANDLE killOnly = OpenProcess(PROCESS_TERMINATE, FALSE, grandPid);
  EXPECT_EQ(query(killOnly, ProcessBasicInformation, &info, sizeof info, nullptr), STATUS_ACCESS_DENIED);
  TerminateProcess(killOnly, 0);
  CloseHandle(killOnly);
}

TEST(CommandLine, OwnCommandLineStartsWithTheQuotedProgram) {
  const std::u16string line = GetCommandLineW();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], u'"');
  STARTUPINFOW si;
  GetStartupInfoW(&si);
  EXPECT_EQ(si.dwFlags & STARTF_USESHOWWINDOW, 0u);  // nobody told this test how to show itself
}

}  // namespace
}  // namespace process_test

namespace process_test {
namespace {

bool IsZombie(DWORD pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

TEST_F(ProcessTest, ChildWhoseHandlesWereClosedIsNotLeftAZombie) {
  auto pi = Start(u"exit 0");
  const DWORD pid = pi.dwProcessId;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);  // still running, or just ended: nobody will wait for it
  for (int i = 0; i < 500 && !IsZombie(pid) && fs::exists("/proc/" + std::to_string(pid)); ++i) Sleep(10);
  DWORD ids[2048];
  DWORD bytes = 0;
  EnumProcesses(ids, sizeof ids, &bytes);  // the layer tidies up ended children as it goes
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)) && IsZombie(pid));
}

}  // namespace
}  // namespace process_test
