#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/error.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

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

TEST(CrossProcess, BroadcastReachesTopLevelWindowsOfEveryProcess) {
  TempMachine machine;
  const auto result = machine.Root() / "child-result.txt";
  setenv(kChildEnv, result.c_str(), 1);
  char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  unsetenv(kChildEnv);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FindWindowW(u"OrvyWallPaperSetupMainWnd", nullptr) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  testing_support::TestWindow mine;
  // A window whose thread never reads its queue: a send to it can only time out.
  std::atomic<HWND> stuck{nullptr};
  std::atomic<bool> release{false};
  std::thread other([&] {
    testing_support::TestWindow window;
    stuck = window.hwnd();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testing_support::PumpPending();
  });
  while (!stuck) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  DWORD_PTR answer = 0xdeadbeef;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(SendMessageTimeoutW(HWND_BROADCAST, kShowInstance, 7, 8, SMTO_ABORTIFHUNG, 300, &answer), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(mine.Count(kShowInstance), 1);  // sent: handled before the call returned

  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(stuck, WM_USER, 0, 0, SMTO_NORMAL, 100, &answer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  release = true;
  other.join();

  // A child that never got the message would wait for ever.
  const auto childEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(result) && std::chrono::steady_clock::now() < childEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!std::filesystem::exists(result)) kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(result);
  WPARAM wp = 0;
  LPARAM lp = 0;
  in >> wp >> lp;
  EXPECT_EQ(wp, 7u);
  EXPECT_EQ(lp, 8);

  // Posted to all: it waits in the queue of each window's thread.
  mine.Clear();
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 42, 0));
  EXPECT_EQ(mine.Count(WM_SETTINGCHANGE), 0);
  EXPECT_TRUE(testing_support::PumpUntil([&] { return mine.Count(WM_SETTINGCHANGE) == 1; }));
}

}  // namespace
