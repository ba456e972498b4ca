// A window of another process seen and driven from outside it, through the machine's run folder:
// by the test API and by the machine tool as a person runs it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/linux/testing/machine_windows.h"
#include "platform/window.h"
#include "tests/platform/ui/dib_surface.h"
#include "tests/support/temp_machine.h"

extern char** environ;

namespace {
using namespace win;
using namespace win::backend::testing;
using testing_support::TempMachine;
using ui_test::Surface;

constexpr const char* kChildEnv = "ORVY_UI_OUTSIDE_CHILD";
constexpr const char16_t* kClass = u"OutsideProbe";
constexpr std::uint32_t kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
constexpr RECT kPlace{100, 80, 160, 120};

// The picture: the left 40 columns opaque in `colour`, the right 20 fully transparent.
void Push(HWND h, std::uint32_t colour) {
  Surface s(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) s.At(x, y) = x < 40 ? colour : 0u;
  POINT dst{kPlace.left, kPlace.top}, src{0, 0};
  SIZE size{60, 40};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(h, nullptr, &dst, &size, s.dc, &src, 0, &blend, ULW_ALPHA);
}

LRESULT ProbeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONUP) Push(h, kGreen);  // a click turns it green
  if (msg == WM_KEYDOWN && wParam == 0x1B) PostQuitMessage(0);
  return DefWindowProcW(h, msg, wParam, lParam);
}

// The other process: one layered window that reacts to a click and quits on Escape.
[[noreturn]] void RunProbe() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(WS_EX_LAYERED, kClass, u"probe", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!h) std::_Exit(2);
  Push(h, kBlue);
  ShowWindow(h, SW_SHOW);
  SetForegroundWindow(h);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  std::_Exit(static_cast<int>(m.wParam));
}

class ProbeRole : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv(kChildEnv)) RunProbe();
  }
};
[[maybe_unused]] auto* const kProbeRole = ::testing::AddGlobalTestEnvironment(new ProbeRole);

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct ToolResult {
  int status = -1;
  std::string out;
};
ToolResult RunTool(const std::string& arguments) {
  ToolResult r;
  FILE* p = popen((std::string(ORVY_BIN_DIR) + "/machine " + arguments + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::uint32_t PngPixel(const std::filesystem::path& file, int x, int y, int* width = nullptr) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  std::uint32_t px = 0xdeadbeef;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    if (width) *width = cairo_image_surface_get_width(s);
    px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s))[x];
  }
  cairo_surface_destroy(s);
  return px;
}

class OutsideTheProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv(kChildEnv, "1", 1);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
    ASSERT_EQ(posix_spawn(&child_, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    unsetenv(kChildEnv);
    ASSERT_TRUE(WaitFor([&] {
      auto w = FindMachineWindow(u"outsideprobe");
      return w && w->hasPicture && w->visible;
    })) << "the probe window never showed";
  }
  void TearDown() override {
    if (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  std::optional<std::uint32_t> ProbePixel(int x, int y) {
    auto w = FindMachineWindow(kClass);
    if (!w) return std::nullopt;
    auto p = ReadMachineWindowPicture(w->hwnd);
    if (!p) return std::nullopt;
    return p->At(x, y);
  }
  int ExitStatus() {
    int status = 0;
    if (waitpid(child_, &status, 0) != child_) return -1;
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempMachine machine_;
  pid_t child_ = 0;
};

TEST_F(OutsideTheProcess, ListedWithPlaceAndPictureAndHitOnlyWhereOpaque) {
  auto w = FindMachineWindow(kClass);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->pid, static_cast<DWORD>(child_));
  EXPECT_EQ(w->title, u"probe");
  EXPECT_TRUE(w->layered);
  EXPECT_FALSE(w->iconic);
  EXPECT_EQ(w->rect.left, kPlace.left);
  EXPECT_EQ(w->rect.top, kPlace.top);
  EXPECT_EQ(w->rect.right, kPlace.right);
  EXPECT_EQ(w->rect.bottom, kPlace.bottom);
  EXPECT_EQ(ProbePixel(5, 5), kBlue);
  EXPECT_EQ(ProbePixel(50, 5), 0u);

  auto hit = MachineWindowAt(kPlace.left + 5, kPlace.top + 5);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->hwnd, w->hwnd);
  EXPECT_FALSE(MachineWindowAt(kPlace.left + 50, kPlace.top + 5)) << "a transparent pixel must let the mouse through";
  EXPECT_FALSE(MachineWindowAt(kPlace.left - 1, kPlace.top + 5));

  const Picture screen = ComposeMachineScreen();
  EXPECT_EQ(screen.At(kPlace.left + 5, kPlace.top + 5), kBlue);
  EXPECT_EQ(screen.At(kPlace.left + 50, kPlace.top + 5), 0xFF000000u);  // the desktop
}

TEST_F(OutsideTheProcess, TheMachineToolListsShootsClicksAndTypes) {
  const std::string m = "--machine '" + machine_.Root().string() + "' ";
  const ToolResult list = RunTool(m + "windows");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("OutsideProbe \"probe\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("100,80 60x40"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("shown"), std::string::npos) << list.out;

  const auto shot = machine_.Root() / "probe.png";
  ASSERT_EQ(RunTool(m + "screenshot --window outsideprobe '" + shot.string() + "'").status, 0);
  int width = 0;
  EXPECT_EQ(PngPixel(shot, 5, 5, &width), kBlue);
  EXPECT_EQ(width, 60);
  const auto screen = machine_.Root() / "screen.png";
  ASSERT_EQ(RunTool(m + "screenshot '" + screen.string() + "'").status, 0);
  EXPECT_EQ(PngPixel(screen, kPlace.left + 5, kPlace.top + 5, &width), kBlue);
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_NE(RunTool(m + "screenshot --window NoSuchClass x.png").status, 0);

  // A click on a transparent pixel finds no window; one on the picture reaches the probe.
  EXPECT_EQ(RunTool(m + "click 150 85").status, 1);
  EXPECT_EQ(ProbePixel(5, 5), kBlue);
  ASSERT_EQ(RunTool(m + "click 105 85").status, 0);
  EXPECT_TRUE(WaitFor([&] { return ProbePixel(5, 5) == kGreen; })) << "the click did not arrive";

  const ToolResult key = RunTool(m + "key ESC");
  ASSERT_EQ(key.status, 0) << key.out;
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_FALSE(FindMachineWindow(kClass)) << "a window of a process that ended is still listed";
  EXPECT_EQ(RunTool(m + "key ESC").status, 1);  // nothing shown takes it
}

}  // namespace
