// The X11 display under a private Xvfb. The scenario runs in a child process, because a
// process chooses its display once.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/testing/user_test.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

extern char** environ;

namespace {
using namespace win;
namespace fs = std::filesystem;
using testing_support::PumpUntil;
using testing_support::TempMachine;
using testing_support::TestWindow;

constexpr const char* kResultEnv = "ORVY_UI_X11_CHILD_RESULT";
constexpr const char* kXvfbPidEnv = "ORVY_UI_X11_XVFB_PID";

std::string g_failure;
#define CHILD_CHECK(cond)                                                                          \
  do {                                                                                             \
    if (!(cond) && g_failure.empty()) g_failure = "line " + std::to_string(__LINE__) + ": " #cond; \
  } while (0)

struct XGeometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool viewable = false;
};

XGeometry Query(xcb_connection_t* c, xcb_window_t w) {
  XGeometry g;
  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (geo) {
    g.x = geo->x;
    g.y = geo->y;
    g.width = geo->width;
    g.height = geo->height;
    std::free(geo);
  }
  xcb_get_window_attributes_reply_t* attr =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  if (attr) {
    g.viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attr);
  }
  return g;
}

// Waits until the X server shows what the window layer asked for (a second connection may
// see requests of the first a little later).
bool WaitFor(xcb_connection_t* c, xcb_window_t w, const std::function<bool(const XGeometry&)>& ok) {
  for (int i = 0; i < 200; ++i) {
    if (ok(Query(c, w))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void SendButton(xcb_connection_t* c, xcb_window_t w, std::uint8_t type, int x, int y, int rootX, int rootY) {
  xcb_button_press_event_t e{};
  e.response_type = type;
  e.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
  e.event = w;
  e.event_x = static_cast<std::int16_t>(x);
  e.event_y = static_cast<std::int16_t>(y);
  e.root_x = static_cast<std::int16_t>(rootX);
  e.root_y = static_cast<std::int16_t>(rootY);
  e.same_screen = 1;
  xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

void PresentHalfRed(HWND hwnd) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 200 * 100; ++i) px[i] = (i % 200) < 100 ? 0xFFFF0000u : 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  POINT src{0, 0};
  SIZE size{200, 100};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, &src, 0, &blend, ULW_ALPHA);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

void RunScenario() {
  CHILD_CHECK(std::string(win::backend::testing::DisplayName()) == "x11");
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  o.rect = RECT{100, 100, 300, 200};
  o.handler = [](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_NCHITTEST) return std::nullopt;
    RECT r;
    GetWindowRect(h, &r);
    return GET_Y_LPARAM(l) < r.top + 20 ? HTCAPTION : HTCLIENT;
  };
  TestWindow w(o);
  ShowWindow(w.hwnd(), SW_SHOW);
  PresentHalfRed(w.hwnd());
  const xcb_window_t xw = static_cast<xcb_window_t>(win::backend::testing::NativeWindowId(w.hwnd()));
  CHILD_CHECK(xw != 0);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  CHILD_CHECK(!xcb_connection_has_error(c));
  CHILD_CHECK(WaitFor(
      c, xw, [](auto& g) { return g.viewable && g.x == 100 && g.y == 100 && g.width == 200 && g.height == 100; }));

  // The picture reached the X window, alpha and all.
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xw, 10, 50, 1, 1, ~0u), nullptr);
  CHILD_CHECK(image && image->depth == 32);
  if (image) {
    const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    CHILD_CHECK((px & 0xFFFFFF) == 0xFF0000);
    std::free(image);
  }

  // X input comes back as window messages.
  SendButton(c, xw, XCB_BUTTON_PRESS, 10, 50, 110, 150);
  SendButton(c, xw, XCB_BUTTON_RELEASE, 10, 50, 110, 150);
  CHILD_CHECK(PumpUntil([&] { return w.Count(WM_LBUTTONUP) == 1; }, 3000));
  CHILD_CHECK(w.Count(WM_LBUTTONDOWN) == 1);

  // From outside the process the machine tool sees the real screen and clicks through the server.
  const auto shots = testing_support::MakeTempDir("x11shot");
  const std::string tool = std::string(ORVY_BIN_DIR) + "/machine ";
  CHILD_CHECK(std::system((tool + "screenshot '" + (shots / "screen.png").string() + "'").c_str()) == 0);
  cairo_surface_t* screen = cairo_image_surface_create_from_png((shots / "screen.png").c_str());
  CHILD_CHECK(cairo_surface_status(screen) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(screen) == 1280);
  if (cairo_surface_status(screen) == CAIRO_STATUS_SUCCESS) {
    auto at = [&](int x, int y) {
      return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(screen) +
                                                    y * cairo_image_surface_get_stride(screen))[x];
    };
    CHILD_CHECK(at(110, 150) == 0xFFFF0000u);  // the window's red half
    CHILD_CHECK(at(250, 150) != 0xFFFF0000u);  // its transparent half
  }
  cairo_surface_destroy(screen);
  fs::remove_all(shots);
  CHILD_CHECK(std::system((tool + "click 120 150").c_str()) == 0);
  CHILD_CHECK(PumpUntil([&] { return w.Count(WM_LBUTTONUP) == 2; }, 3000));
  CHILD_CHECK(w.Count(WM_LBUTTONDOWN) == 2);

  // Dragging by the caption moves the X window.
  SendButton(c, xw, XCB_BUTTON_PRESS, 10, 5, 110, 105);
  SendButton(c, xw, XCB_MOTION_NOTIFY, 40, 25, 140, 125);
  SendButton(c, xw, XCB_BUTTON_RELEASE, 40, 25, 140, 125);
  CHILD_CHECK(PumpUntil([&] { return w.Count(WM_EXITSIZEMOVE) == 1; }, 3000));
  RECT r;
  GetWindowRect(w.hwnd(), &r);
  CHILD_CHECK(r.left == 130 && r.top == 120);
  CHILD_CHECK(WaitFor(c, xw, [](auto& g) { return g.x == 130 && g.y == 120; }));

  // Minimize takes it off the screen, restore brings it back.
  ShowWindow(w.hwnd(), SW_MINIMIZE);
  CHILD_CHECK(WaitFor(c, xw, [](auto& g) { return !g.viewable; }));
  ShowWindow(w.hwnd(), SW_RESTORE);
  CHILD_CHECK(WaitFor(c, xw, [](auto& g) { return g.viewable && g.x == 130; }));
  xcb_disconnect(c);

  // The display goes away: nothing crashes, the windows carry on in memory.
  const char* xvfb = std::getenv(kXvfbPidEnv);
  if (xvfb) ::kill(static_cast<pid_t>(std::atoi(xvfb)), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  PresentHalfRed(w.hwnd());
  SetWindowPos(w.hwnd(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(w.hwnd(), SW_HIDE);
  ShowWindow(w.hwnd(), SW_SHOW);
  TestWindow other;
  ShowWindow(other.hwnd(), SW_SHOW);
  PumpUntil([] { return false; }, 50);
  CHILD_CHECK(!win::backend::testing::DisplayConnected());
  CHILD_CHECK(IsWindowVisible(w.hwnd()));
  CHILD_CHECK(win::backend::testing::ReadWindowPicture(w.hwnd()).has_value());
}

class ChildRole : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* result = std::getenv(kResultEnv);
    if (!result) return;
    {
      TempMachine machine;
      RunScenario();
    }
    std::ofstream(result) << (g_failure.empty() ? "ok" : g_failure);
    std::_Exit(0);
  }
};
[[maybe_unused]] auto* const kChildRole = ::testing::AddGlobalTestEnvironment(new ChildRole);

std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    fs::path p = fs::path(dir) / "Xvfb";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

pid_t Spawn(const std::vector<std::string>& args, char** env) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env) == 0 ? pid : -1;
}

TEST(X11, RealWindowsInputDragMinimizeAndALostDisplay) {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  int display = 97;
  for (; display < 160; ++display) {
    const std::string n = std::to_string(display);
    if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) break;
  }
  const std::string name = ":" + std::to_string(display);
  pid_t server = Spawn({xvfb, name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, environ);
  ASSERT_GT(server, 0);
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    up = fs::exists("/tmp/.X11-unix/X" + std::to_string(display));
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(up) << "Xvfb did not start";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto dir = testing_support::MakeTempDir("x11");
  const auto result = dir / "result.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("ORVY_DISPLAY=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + name);
  env.push_back(std::string(kResultEnv) + "=" + result.string());
  env.push_back(std::string(kXvfbPidEnv) + "=" + std::to_string(server));
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t child = Spawn({"/proc/self/exe"}, envp.data());
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ::kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  std::stringstream text;
  text << std::ifstream(result).rdbuf();
  fs::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed";
  EXPECT_EQ(text.str(), "ok");
}

}  // namespace
