#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell_link.h"
#include "platform/sync.h"
#include "platform/task_scheduler.h"
#include "platform/wallpaper.h"
#include "tests/support/signed_files.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the real tool and collects what it prints.
Result RunTool(const std::vector<std::string>& args) {
  const std::string program = std::string(ORVY_BIN_DIR) + "/machine";
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Result r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<BYTE> Utf16(std::u16string_view s, bool terminator) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

std::vector<BYTE> ValueBytes(HKEY root, const char16_t* path, const char16_t* name, REGSAM view = KEY_WOW64_64KEY) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &k) != ERROR_SUCCESS) return {0xEE};
  DWORD size = 0;
  std::vector<BYTE> data;
  if (RegQueryValueExW(k, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    data.resize(size);
    RegQueryValueExW(k, name, nullptr, nullptr, data.data(), &size);
  } else {
    data = {0xEE};
  }
  RegCloseKey(k);
  return data;
}

class MachineTool : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
  std::string Root() const { return machine_.Root().string(); }
};

TEST(MachineToolHelp, HelpNamesEveryCommandAndBadUseIsAUsageError) {
  const Result help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"Usage", "create", "reg query", "reg set", "reg delete", "reg import", "reg export", "snapshot", "diff",
        "reboot", "sign", "verify", "trust add", "trust list", "trust remove", "ORVY_MACHINE"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"create"}, 2},
      {{"diff", "only-one"}, 2},
      {{"--machine", "/nonexistent/prefix", "reg", "query", "HKLM\\SOFTWARE"}, 1},
  };
  for (const auto& c : cases) {
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(MachineTool, RegSetQueryDeleteAndViews) {
  const struct {
    std::vector<std::string> args;
    const char16_t* path;
    const char16_t* name;
    REGSAM view;
    std::vector<BYTE> expected;
  } sets[] = {
      {{"HKLM\\SOFTWARE\\Tollan2\\Karrow", "mid", "REG_SZ", "abc", "/reg:32"},
       u"SOFTWARE\\WOW6432Node\\Tollan2\\Karrow",
       u"mid",
       KEY_WOW64_64KEY,
       Utf16(u"abc", true)},
      {{"HKCU\\Software\\OrvyWallPaperEver", "unistdate", "REG_SZ", "2026-12-12 10:00:00", "--no-terminator"},
       u"Software\\OrvyWallPaperEver",
       u"unistdate",
       0,
       Utf16(u"2026-12-12 10:00:00", false)},
      {{"HKLM\\SOFTWARE\\Native", "/ve", "REG_DWORD", "0x2a"},
       u"SOFTWARE\\Native",
       u"",
       KEY_WOW64_64KEY,
       {0x2a, 0, 0, 0}},
      {{"HKLM\\SOFTWARE\\Native", "list", "REG_MULTI_SZ", "a", "bc"},
       u"SOFTWARE\\Native",
       u"list",
       KEY_WOW64_64KEY,
       {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
      {{"HKLM\\SOFTWARE\\Native", "bin", "REG_BINARY", "01,ff"},
       u"SOFTWARE\\Native",
       u"bin",
       KEY_WOW64_64KEY,
       {1, 0xFF}},
  };
  for (const auto& s : sets) {
    std::vector<std::string> args{"--machine", Root(), "reg", "set"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const Result r = RunTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const HKEY root = s.args[0].rfind("HKCU", 0) == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_EQ(ValueBytes(root, s.path, s.name, s.view), s.expected) << s.args[0];
  }
  Result q = RunTool({"--machine", Root(), "reg", "query", "HKLM\\SOFTWARE\\Tollan2\\Karrow", "/reg:32"});
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_NE(q.out.find("    mid    REG_SZ    abc\n"), std::string::npos) << q.out;
  q = RunTool({"--machine", Root(), "reg", "query", "HKLM\\SOFTWARE\\Tollan2"});  // the 64-bit view has none
  EXPECT_EQ(q.status, 1);
  q = RunTool({"--machine", Root(), "reg", "query", "HKLM\\SOFTWARE\\Native", "/ve"});
  EXPECT_NE(q.out.find("(Default)    REG_DWORD    0x2a"), std::string::npos) << q.out;
  q = RunTool({"--machine", Root(), "reg", "set", "HKLM\\SOFTWARE\\Native", "d", "REG_DWORD", "4294967296"});
  EXPECT_EQ(q.status, 2);

  EXPECT_EQ(RunTool({"--machine", Root(), "reg", "delete", "HKLM\\SOFTWARE\\Native", "bin"}).status, 0);
  EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Native", u"bin"), std::vector<BYTE>{0xEE});
  EXPECT_EQ(RunTool({"--machine", Root(), "reg", "delete", "HKLM\\SOFTWARE\\Tollan2", "/reg:32"}).status, 0);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Tollan2", 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RunTool({"--machine", Root(), "reg", "delete", "HKLM\\SOFTWARE\\Tollan2", "/reg:32"}).status, 1);
}

TEST_F(MachineTool, RegExportAndImportThroughFiles) {
  ASSERT_EQ(
      RunTool({"--machine", Root(), "reg", "set", "HKLM\\SOFTWARE\\Fixture\\Sub", "name", "REG_SZ", "Orvy动态壁纸"})
          .status,
      0);
  const std::string file = Root() + "/out.reg";
  Result r = RunTool({"--machine", Root(), "reg", "export", "HKLM\\SOFTWARE\\Fixture", file});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  ASSERT_EQ(RunTool({"--machine", Root(), "reg", "delete", "HKLM\\SOFTWARE\\Fixture"}).status, 0);
  r = RunTool({"--machine", Root(), "reg", "import", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Fixture\\Sub", u"name"), Utf16(u"Orvy动态壁纸", true));

  std::ofstream(Root() + "/bad.reg")
      << "Windows Registry Editor Version 5.00\n[HKLM\\SOFTWARE\\Half]\n\"v\"=dword:xyz\n";
  r = RunTool({"--machine", Root(), "reg", "import", Root() + "/bad.reg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.reg:3:"), std::string::npos) << r.err;
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Half", 0, KEY_READ | KEY_WOW64_64KEY, &k),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineTool, SnapshotsDiffFilesAttributesValuesAndPendingOperations) {
  const std::string a = Root() + "/a.snap", b = Root() + "/b.snap", c = Root() + "/c.snap";
  std::ofstream(machine_.Host(u"C:\\kept.txt")) << "same";
  std::ofstream(machine_.Host(u"C:\\changed.txt")) << "before";
  ASSERT_EQ(RunTool({"--machine", Root(), "reg", "set", "HKCU\\Software\\OrvyWP", "v", "REG_SZ", "one"}).status, 0);
  ASSERT_EQ(RunTool({"snapshot", Root(), a}).status, 0);
  ASSERT_EQ(RunTool({"snapshot", Root(), c}).status, 0);
  Result same = RunTool({"diff", a, c});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");

  std::ofstream(machine_.Host(u"C:\\changed.txt")) << "after!";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\kept.txt", FILE_ATTRIBUTE_HIDDEN));
  std::ofstream(machine_.Host(u"C:\\new.txt")) << "n";
  ASSERT_EQ(RunTool({"--machine", Root(), "reg", "set", "HKCU\\Software\\OrvyWP", "v", "REG_SZ", "two"}).status, 0);
  ASSERT_EQ(RunTool({"--machine", Root(), "reg", "set", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                     "PendingFileRenameOperations", "REG_MULTI_SZ", "\\??\\C:\\kept.txt", ""})
                .status,
            0);
  ASSERT_EQ(RunTool({"snapshot", Root(), b}).status, 0);
  const Result d = RunTool({"diff", a, b});
  EXPECT_EQ(d.status, 1);
  for (const char* expected :
       {"~ file C:\\changed.txt: 0x00000020 6 ", "~ file C:\\kept.txt: 0x00000020 4", "+ file C:\\new.txt",
        "+ pending 0 C:\\kept.txt (delete)", "\"one\\0\" -> REG_SZ \"two\\0\""}) {
    EXPECT_NE(d.out.find(expected), std::string::npos) << expected << "\n" << d.out;
  }
  std::ofstream(Root() + "/not-a-snapshot") << "hello\n";
  EXPECT_EQ(RunTool({"diff", a, Root() + "/not-a-snapshot"}).status, 2);
}

TEST_F(MachineTool, RebootRunsPendingOperationsThenRunOnceBatches) {
  // Leftovers of an uninstall: a file to delete at restart, a file to move, a folder to remove
  // by a RunOnce batch that lives in a folder with a Chinese name and deletes itself.
  fs::create_directories(machine_.Host(u"C:\\.temp\\{A}.tmp\\deep"));
  std::ofstream(machine_.Host(u"C:\\.temp\\{A}.tmp\\deep\\locked.dll")) << "x";
  std::ofstream(machine_.Host(u"C:\\gone.txt")) << "x";
  std::ofstream(machine_.Host(u"C:\\from.txt")) << "moved";
  std::ofstream(machine_.Host(u"C:\\leftover.tmp")) << "x";
  fs::create_directories(machine_.Host(u"C:\\临时"));
  const std::u16string batch =
      u"@echo off\r\n"
      u"del /q \"C:\\leftover.tmp\" \r\n"
      u"rd /s /q \"C:\\.temp\\{A}.tmp\" \r\n"
      u"rd /q \"C:\\.temp\" \r\n"
      u"copy a b\r\n"
      u"del /q \"C:\\临时\\zvk1A2B.bat\" \r\n";
  {
    const auto gbk = text::Utf16ToBytes(936, batch);
    ASSERT_TRUE(gbk.has_value());
    std::ofstream(machine_.Host(u"C:\\临时\\zvk1A2B.bat"), std::ios::binary) << *gbk;
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const auto path = Utf16(u"C:\\临时\\zvk1A2B.bat", false);
  ASSERT_EQ(RegSetValueExW(k, u"zvk1A2B.bat", 0, REG_SZ, path.data(), static_cast<DWORD>(path.size())), ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  std::u16string pending = u"\\??\\C:\\gone.txt";
  pending += u'\0';
  pending += u'\0';
  pending += u"\\??\\C:\\from.txt";
  pending += u'\0';
  pending += u"\\??\\C:\\to.txt";
  pending += u'\0';
  pending += u'\0';
  const auto multi = Utf16(pending, false);
  ASSERT_EQ(RegSetValueExW(k, u"PendingFileRenameOperations", 0, REG_MULTI_SZ, multi.data(),
                           static_cast<DWORD>(multi.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The file layer appends its own pairs to the same list.
  std::ofstream(machine_.Host(u"C:\\scheduled.txt")) << "x";
  std::ofstream(machine_.Host(u"C:\\new.cfg")) << "new";
  std::ofstream(machine_.Host(u"C:\\old.cfg")) << "old";
  ASSERT_TRUE(MoveFileExW(u"C:\\scheduled.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\new.cfg", u"C:\\old.cfg", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\.temp\\{A}.tmp\\deep\\locked.dll", FILE_ATTRIBUTE_READONLY));
  HKEY vol = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &vol, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(vol);

  const Result r = RunTool({"reboot", Root()});
  EXPECT_EQ(r.status, 1) << r.out;  // "copy a b" is reported, not carried out
  EXPECT_NE(r.out.find("batch line skipped (not supported here): copy a b"), std::string::npos) << r.out;
  for (const char16_t* gone : {u"C:\\gone.txt", u"C:\\from.txt", u"C:\\leftover.tmp", u"C:\\.temp",
                               u"C:\\临时\\zvk1A2B.bat", u"C:\\scheduled.txt", u"C:\\new.cfg"}) {
    EXPECT_FALSE(fs::exists(machine_.Host(gone))) << text::Utf16ToUtf8(gone);
  }
  EXPECT_TRUE(fs::exists(machine_.Host(u"C:\\to.txt")));
  std::ifstream replaced(machine_.Host(u"C:\\old.cfg"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "new");
  EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", u"zvk1A2B.bat"),
            std::vector<BYTE>{0xEE});
  EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                       u"PendingFileRenameOperations"),
            std::vector<BYTE>{0xEE});
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Volatile", 0, KEY_READ, &vol), ERROR_SUCCESS);

  // A second restart has nothing left to do.
  const Result again = RunTool({"reboot", Root()});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "");
}

// A kernel driver that cannot be stopped, and an own-process-free machine to list it in.
SC_HANDLE MakeDriver(testing_support::TempMachine& machine, const char16_t* name, const std::string& standIn) {
  fs::create_directories(machine.Host(u"C:\\Windows\\System32\\drivers"));
  const std::u16string image = std::u16string(u"System32\\drivers\\") + name + u".sys";
  std::ofstream(machine.Host(u"C:\\Windows\\" + image)) << standIn;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service =
      CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  CloseServiceHandle(manager);
  return service;
}

TEST_F(MachineTool, ServicesLinksAndExclusionsInListsAndSnapshots) {
  SC_HANDLE driver = MakeDriver(machine_, u"dozazor", R"({"standInDriver": 1, "unload": "never"})");
  ASSERT_NE(driver, nullptr) << GetLastError();
  fs::create_directories(machine_.Host(u"C:\\Data\\Keep"));
  std::ofstream(machine_.Host(u"C:\\Data\\Keep\\inside.txt")) << "x";
  const std::string a = Root() + "/a.snap", b = Root() + "/b.snap";
  ASSERT_EQ(RunTool({"snapshot", Root(), a}).status, 0);

  ASSERT_TRUE(StartServiceW(driver, 0, nullptr)) << GetLastError();
  const Result link = RunTool({"--machine", Root(), "mklink", "/d", "C:\\Data\\Link", "C:\\Data\\Keep"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\Link"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(RunTool({"--machine", Root(), "mklink", "C:\\Data\\Link", "C:\\x"}).status, 1);  // exists
  std::ofstream(machine_.Host(u"C:\\Data\\volatile.log")) << "changes every run";
  const Result list = RunTool({"--machine", Root(), "services"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("dozazor\tRUNNING\tKERNEL_DRIVER\tstart=3\tSystem32\\drivers\\dozazor.sys\n"),
            std::string::npos)
      << list.out;
  ASSERT_TRUE(DeleteService(driver));
  CloseServiceHandle(driver);

  ASSERT_EQ(RunTool({"snapshot", Root(), b, "--exclude", "*.LOG"}).status, 0);
  const Result d = RunTool({"diff", a, b});
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.out.find("volatile.log"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("Link\\inside.txt"), std::string::npos) << "the link was followed:\n" << d.out;
  for (const char* expected : {"~ service dozazor: STOPPED KERNEL_DRIVER start=3 -> RUNNING KERNEL_DRIVER start=3 "
                               "marked for deletion",
                               "+ link C:\\Data\\Link 0x00000410"}) {
    EXPECT_NE(d.out.find(expected), std::string::npos) << expected << "\n" << d.out;
  }
  // Excluding what changed leaves nothing to report but the registry's own record of it.
  const Result narrowed =
      RunTool({"diff", a, b, "--exclude", "dozazor", "--exclude", "C:\\data\\link", "--exclude", "*\\dozazor*"});
  EXPECT_EQ(narrowed.status, 0) << narrowed.out;
}

TEST_F(MachineTool, RebootEndsProcessesRemovesMarkedServicesAndSplitsUnquotedCommands) {
  // A machine program that would run for a minute.
  fs::create_directories(machine_.Host(u"C:\\Program Files\\Orvy"));
  fs::copy_file(fs::path(ORVY_BIN_DIR) / "orvy_child", machine_.Host(u"C:\\Program Files\\Orvy\\run.exe"));
  std::u16string line = u"\"C:\\Program Files\\Orvy\\run.exe\" sleep 60000";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // A driver that refused its stop was deleted: it goes at the restart.
  SC_HANDLE driver = MakeDriver(machine_, u"sticky", R"({"standInDriver": 1, "unload": "never"})");
  ASSERT_TRUE(StartServiceW(driver, 0, nullptr));
  ASSERT_TRUE(DeleteService(driver));
  CloseServiceHandle(driver);
  CloseHandle(CreateEventW(nullptr, TRUE, FALSE, u"OrvyLeftover"));  // leaves its file behind
  ASSERT_FALSE(fs::is_empty(machine_.Root() / "run" / "objects"));
  // Two RunOnce entries naming the same batch file, one without quotes: its path has spaces and
  // "C:\Program Files\Orvy\run" names run.exe first, as CreateProcess would find.
  std::ofstream(machine_.Host(u"C:\\Program Files\\Orvy\\run once.bat")) << "del /q \"C:\\gone.txt\"\r\n";
  std::ofstream(machine_.Host(u"C:\\gone.txt")) << "x";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const auto unquoted = Utf16(u"C:\\Program Files\\Orvy\\run once.bat", true);
  const auto quoted = Utf16(u"\"C:\\Program Files\\Orvy\\run once.bat\"", true);
  ASSERT_EQ(RegSetValueExW(k, u"a", 0, REG_SZ, unquoted.data(), static_cast<DWORD>(unquoted.size())), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"b", 0, REG_SZ, quoted.data(), static_cast<DWORD>(quoted.size())), ERROR_SUCCESS);
  RegCloseKey(k);

  const Result r = RunTool({"reboot", Root()});
  EXPECT_EQ(r.status, 1) << r.out;  // the unquoted entry is reported
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "the program outlived the restart";
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_NE(r.out.find("service removed: sticky"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RunOnce command not run (only batch files are carried out here): C:\\Program "
                       "Files\\Orvy\\run.exe from C:\\Program Files\\Orvy\\run once.bat"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(machine_.Host(u"C:\\gone.txt")));  // the quoted entry ran
  EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\sticky", u"Type"),
            std::vector<BYTE>{0xEE});
  EXPECT_TRUE(fs::is_empty(machine_.Root() / "run" / "objects"));
  const Result list = RunTool({"--machine", Root(), "services"});
  EXPECT_EQ(list.out, "");
}

}  // namespace

namespace {

TEST(MachineToolDamage, DamagedRegistryIsNamedAndLeftAlone) {
  const fs::path root = testing_support::MakeTempDir("damaged");
  ASSERT_EQ(RunTool({"create", root.string()}).status, 0);
  const fs::path db = root / "registry.db";
  { std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(4096, 'z'); }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--machine", root.string(), "reg", "query", "HKLM\\SOFTWARE"},
        std::vector<std::string>{"snapshot", root.string(), (root / "s.txt").string()},
        std::vector<std::string>{"reboot", root.string()}}) {
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find(db.string()), std::string::npos) << r.err;
  }
  std::ifstream in(db, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == std::string(4096, 'z'));
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

namespace {

TEST_F(MachineTool, RunStartsAMachineProgramAndReportsItsExitCode) {
  const fs::path child = machine_.Host(u"C:\\Tools\\child.exe");
  fs::create_directories(child.parent_path());
  fs::copy_file(std::string(ORVY_BIN_DIR) + "/orvy_child", child);
  const struct {
    std::string code;
    int status;
  } cases[] = {{"0", 0}, {"7", 1}};
  for (const auto& c : cases) {
    const Result r = RunTool({"--machine", Root(), "run", "C:\\Tools\\child.exe", "exit", c.code});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find("exited with " + c.code), std::string::npos) << r.out;
  }
  const Result missing = RunTool({"--machine", Root(), "run", "C:\\Tools\\nothing.exe"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot start"), std::string::npos) << missing.err;
}

TEST_F(MachineTool, PsListsTheMachinesProcesses) {
  const fs::path child = machine_.Host(u"C:\\Tools\\sleeper.exe");
  fs::create_directories(child.parent_path());
  fs::copy_file(std::string(ORVY_BIN_DIR) + "/orvy_child", child);
  std::u16string commandLine = u"\"C:\\Tools\\sleeper.exe\" sleep 5000";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(u"C:\\Tools\\sleeper.exe", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &info));
  UniqueHandle process(info.hProcess), thread(info.hThread);

  const Result r = RunTool({"--machine", Root(), "ps"});
  TerminateProcess(process.get(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("     PID   PARENT  IMAGE", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(std::to_string(info.dwProcessId) + " "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C:\\Tools\\sleeper.exe"), std::string::npos) << r.out;
  EXPECT_EQ(RunTool({"--machine", Root(), "ps", "extra"}).status, 2);
}

TEST_F(MachineTool, SignVerifyAndTrust) {
  const fs::path ca = machine_.Root() / "testca";
  std::string error;
  ASSERT_TRUE(testca::WriteTestCa(testing_support::TestAuthority(), ca, error)) << error;
  const std::string program = machine_.Host(u"C:\\Tools\\hook.exe").string();
  const std::string copy = machine_.Host(u"C:\\Tools\\old.exe").string();
  testing_support::WriteHostFile(program, std::vector<std::uint8_t>(100, 7));
  testing_support::WriteHostFile(copy, std::vector<std::uint8_t>(100, 7));
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  auto sign = [&](const std::string& file, const std::string& who) {
    return RunTool({"sign", file, "--cert", (ca / (who + ".pem")).string(), "--key", (ca / (who + ".key")).string(),
                    "--chain", (ca / "intermediate.pem").string()});
  };
  ASSERT_EQ(sign(program, "company").status, 0);
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none) << "still a program";
  ASSERT_EQ(RunTool({"--machine", Root(), "sign", "C:\\Tools\\old.exe", "--cert", (ca / "expired.pem").string(),
                     "--key", (ca / "expired.key").string(), "--chain", (ca / "intermediate.pem").string()})
                .status,
            0);

  // Not trusted yet: the chain stops below the test root.
  Result r = RunTool({"--machine", Root(), "verify", "C:\\Tools\\hook.exe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("CERT_E_CHAINING (0x800B010A)\nsigner: Tarnwell\n", 0), 0u) << r.out;

  r = RunTool({"--machine", Root(), "trust", "add", (ca / "root.pem").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string thumbprint = r.out.substr(5, 40);
  r = RunTool({"--machine", Root(), "trust", "list"});
  EXPECT_NE(r.out.find("ROOT " + thumbprint + " Orvy Test Root CA"), std::string::npos) << r.out;

  const struct {
    std::string file;
    int status;
    const char* out;
  } verifies[] = {
      {"C:\\Tools\\hook.exe", 0, "ERROR_SUCCESS (0x00000000)\nsigner: Tarnwell\n"},
      {program, 0, "ERROR_SUCCESS (0x00000000)\nsigner: Tarnwell\n"},
      {"C:\\Tools\\old.exe", 1, "CERT_E_EXPIRED (0x800B0101)\nsigner: Tarnwell\n"},
      {"C:\\Tools\\none.exe", 1, "ERROR_FILE_NOT_FOUND (0x80070002)\n"},
  };
  for (const auto& v : verifies) {
    r = RunTool({"--machine", Root(), "verify", v.file});
    EXPECT_EQ(r.status, v.status) << v.file;
    EXPECT_EQ(r.out.rfind(v.out, 0), 0u) << r.out;
  }

  r = RunTool({"--machine", Root(), "trust", "remove", thumbprint.substr(0, 10)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunTool({"--machine", Root(), "verify", "C:\\Tools\\hook.exe"}).status, 1);

  // Bad use: a key of someone else, a missing file, missing options.
  EXPECT_EQ(RunTool({"sign", program, "--cert", (ca / "company.pem").string(), "--key", (ca / "expired.key").string()})
                .status,
            1);
  EXPECT_EQ(sign(program + ".missing", "company").status, 1);
  EXPECT_EQ(RunTool({"sign", program}).status, 2);
  EXPECT_EQ(RunTool({"--machine", Root(), "trust", "remove", "12"}).status, 2);
  EXPECT_EQ(RunTool({"--machine", Root(), "trust", "frob"}).status, 2);
  // A shortcut, a scheduled task and a session wallpaper, made by this process through the shell.
  void MakeShellState(const std::u16string& link, const char16_t* arguments, bool withTask) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IShellLinkW* shortcut = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&shortcut)),
              S_OK);
    shortcut->SetPath(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe");
    shortcut->SetArguments(arguments);
    IPersistFile* file = nullptr;
    shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    EXPECT_EQ(file->Save(link.c_str(), TRUE), S_OK);
    file->Release();
    shortcut->Release();

    ITaskService* service = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                               reinterpret_cast<void**>(&service)),
              S_OK);
    VARIANT empty;
    VariantInit(&empty);
    ASSERT_EQ(service->Connect(empty, empty, empty, empty), S_OK);
    ITaskFolder* root = nullptr;
    BSTR rootName = SysAllocString(u"\\"), name = SysAllocString(u"OrvyWP");
    ASSERT_EQ(service->GetFolder(rootName, &root), S_OK);
    if (withTask) {
      ITaskDefinition* definition = nullptr;
      service->NewTask(0, &definition);
      IActionCollection* actions = nullptr;
      definition->get_Actions(&actions);
      IAction* action = nullptr;
      actions->Create(TASK_ACTION_EXEC, &action);
      IExecAction* exec = nullptr;
      action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec));
      BSTR command = SysAllocString(u"C:\\orvywp.exe");
      exec->put_Path(command);
      SysFreeString(command);
      EXPECT_EQ(root->RegisterTaskDefinition(name, definition, TASK_CREATE_OR_UPDATE, empty, empty,
                                             TASK_LOGON_INTERACTIVE_TOKEN, empty, nullptr),
                S_OK);
      for (IUnknown* u : std::initializer_list<IUnknown*>{exec, action, actions, definition}) u->Release();
    } else {
      EXPECT_EQ(root->DeleteTask(name, 0), S_OK);
    }
    SysFreeString(rootName);
    SysFreeString(name);
    root->Release();
    service->Release();
    CoUninitialize();
  }

  TEST_F(MachineTool, ShortcutsTasksAndTheWallpaperAreListedAndSnapshotted) {
    const std::u16string link = u"C:\\Users\\Public\\Desktop\\Orvy.lnk";
    fs::create_directories(machine_.Host(u"C:\\Pictures"));
    std::ofstream(machine_.Host(u"C:\\Pictures\\red.jpg")) << "r";
    std::ofstream(machine_.Host(u"C:\\Pictures\\blue.jpg")) << "b";
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(u"C:\\Pictures\\red.jpg"),
                                      SPIF_UPDATEINIFILE));
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(u"C:\\Pictures\\blue.jpg"), 0));
    MakeShellState(link, u"/autorun", true);

    const Result links = RunTool({"--machine", Root(), "links"});
    EXPECT_EQ(links.status, 0) << links.err;
    EXPECT_NE(
        links.out.find("C:\\Users\\Public\\Desktop\\Orvy.lnk\n  target: C:\\Program Files (x86)\\Orvy\\orvywp.exe\n"
                       "  arguments: /autorun\n"),
        std::string::npos)
        << links.out;
    const Result tasks = RunTool({"--machine", Root(), "tasks"});
    EXPECT_EQ(tasks.status, 0) << tasks.err;
    EXPECT_NE(tasks.out.find("\\OrvyWP\n  enabled=1 exec=C:\\orvywp.exe"), std::string::npos) << tasks.out;

    const std::string a = Root() + "/a.snap", b = Root() + "/b.snap";
    ASSERT_EQ(RunTool({"snapshot", Root(), a}).status, 0);
    ASSERT_EQ(RunTool({"reboot", Root()}).status, 0);
    MakeShellState(link, u"/repaired", false);
    ASSERT_EQ(RunTool({"snapshot", Root(), b}).status, 0);
    const Result d = RunTool({"diff", a, b});
    EXPECT_EQ(d.status, 1);
    for (const char* expected :
         {"~ wallpaper session: C:\\Pictures\\blue.jpg -> C:\\Pictures\\red.jpg",
          "~ link C:\\Users\\Public\\Desktop\\Orvy.lnk: target=C:\\Program Files (x86)\\Orvy\\orvywp.exe "
          "args=/autorun ",
          "-> target=C:\\Program Files (x86)\\Orvy\\orvywp.exe args=/repaired ", "- task \\OrvyWP enabled=1"}) {
      EXPECT_NE(d.out.find(expected), std::string::npos) << expected << "\n" << d.out;
    }
    EXPECT_EQ(d.out.find("wallpaper-journal"), std::string::npos) << d.out;  // the journal only grows by applies

    std::ofstream(machine_.Host(u"C:\\Users\\Public\\Desktop\\bad.lnk")) << "not a link";
    const Result damaged = RunTool({"--machine", Root(), "links", "C:\\Users"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("bad.lnk\n  damaged"), std::string::npos) << damaged.out;
  }

}  // namespace
