#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/error.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"

extern char** environ;

namespace {
using namespace win;
using testing_support::TempMachine;

constexpr UINT kShowInstance = 0x1400;
constexpr const char* kChildEnv = "ORVY_UI_TEST_CHILD_RESULT";

// The other process (this program started again with the variable set): a window of the main
// window's class that waits for one message, writes what it got to the named file, and leaves
// without cleaning up, as a crash would.
[[noreturn]] void RunChild(const char* resultFile) {
  WNDCLASSEXW wc;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"OrvyWallPaperSetupMainWnd";
  RegisterClassExW(&wc);
  HWND h =
      CreateWindowExW(WS_EX_LAYERED, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!h) std::_Exit(2);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == h && m.message == kShowInstance) {
      std::ofstream(resultFile) << m.wParam << " " << m.lParam;
      std::_Exit(0);
    }
    DispatchMessageW(&m);
  }
  std::_Exit(3);
}

// Decided once main has run (static objects of the platform are ready by then).
class ChildRole : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* file = std::getenv(kChildEnv)) RunChild(file);
  }
};
[[maybe_unused]] auto* const kChildRole = ::testing::AddGlobalTestEnvironment(new ChildRole);

TEST(CrossProcess, PostMessageReachesAWindowOfAnotherProcess) {
  TempMachine machine;
  const auto result = machine.Root() / "child-result.txt";
  setenv(kChildEnv, result.c_str(), 1);
  char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  unsetenv(kChildEnv);

  HWND found = nullptr;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!found && std::chrono::steady_clock::now() < end) {
    found = FindWindowW(u"orvywallpapersetupmainwnd", nullptr);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(found, nullptr) << "the child's window never appeared";
  EXPECT_TRUE(IsWindow(found));
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(found, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(found, WM_USER, 0, 0), 0);  // sending across processes is refused
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(PostMessageW(found, kShowInstance, 5, 6));

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(result);
  WPARAM wp = 0;
  LPARAM lp = 0;
  in >> wp >> lp;
  EXPECT_EQ(wp, 5u);
  EXPECT_EQ(lp, 6);

  // The process is gone: its window with it, although it never destroyed it.
  EXPECT_FALSE(IsWindow(found));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(found, kShowInstance, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(FindWindowW(u"OrvyWallPaperSetupMainWnd", nullptr), nullptr);
}

TEST(CrossProcess, DamagedEntriesInTheWindowTableAreIgnored) {
  TempMachine machine;
  const auto dir = machine.Root() / "run" / "windows";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "zzz.win") << "{}";
  std::ofstream(dir / "00000001deadbeef.win") << "not json";
  std::ofstream(dir / "00000001deadbee0.win") << R"({"pid": 1, "class": "OrvyWallPaperSetupMainWnd"})";
  EXPECT_EQ(FindWindowW(u"OrvyWallPaperSetupMainWnd", nullptr), nullptr);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x00000001deadbeefULL), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
