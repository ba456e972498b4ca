#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/linux/testing/user_test.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;
using testing_support::PumpPending;
using testing_support::PumpUntil;
using testing_support::TempMachine;
using testing_support::TestWindow;
using win::backend::testing::InjectKey;
using win::backend::testing::InjectMouse;

// Pushes a picture into a layered window: left half opaque red, right half fully transparent.
void PresentHalfTransparent(HWND hwnd, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[y * width + x] = x < width / 2 ? 0xFFFF0000u : 0;
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT dst{r.left, r.top}, src{0, 0};
  SIZE size{width, height};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(hwnd, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

TestWindow::Options Layered(TestWindow::Handler handler = {}) {
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  o.style = WS_POPUP;
  o.rect = RECT{100, 100, 300, 200};
  o.handler = std::move(handler);
  return o;
}

bool Has(const TestWindow& w, UINT msg, WPARAM wp, LPARAM lp) {
  auto m = w.Messages();
  return std::any_of(m.begin(), m.end(), [&](auto& r) { return r.message == msg && r.wParam == wp && r.lParam == lp; });
}

TEST(Input, MouseHitTestsOnTheWindowThreadAndPassesThroughTransparentPixels) {
  TempMachine machine;
  TestWindow w(Layered());
  ShowWindow(w.hwnd(), SW_SHOW);
  // A layered window shows nothing and takes no input before its first update.
  InjectMouse(WM_MOUSEMOVE, 120, 120);
  PumpPending();
  EXPECT_EQ(w.Count(WM_NCHITTEST), 0);

  PresentHalfTransparent(w.hwnd(), 200, 100);
  w.Clear();
  InjectMouse(WM_MOUSEMOVE, 120, 130);  // opaque half
  InjectMouse(WM_MOUSEMOVE, 250, 130);  // transparent half: the desktop gets it
  PumpPending();
  EXPECT_TRUE(Has(w, WM_NCHITTEST, 0, MAKELPARAM(120, 130)));
  EXPECT_TRUE(Has(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_TRUE(Has(w, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30)));
  EXPECT_EQ(w.Count(WM_MOUSEMOVE), 1);

  // With the capture, every mouse message goes to the window, in client coordinates.
  w.Clear();
  SetCapture(w.hwnd());
  InjectMouse(WM_MOUSEMOVE, 600, 700);
  PumpPending();
  EXPECT_TRUE(Has(w, WM_MOUSEMOVE, 0, MAKELPARAM(500, 600)));
  EXPECT_EQ(w.Count(WM_NCHITTEST), 0);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Has(w, WM_CAPTURECHANGED, 0, 0));
}

TEST(Input, ButtonsDoubleClicksAndKeyState) {
  TempMachine machine;
  bool leftDownSeen = false;
  TestWindow w(Layered([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN) leftDownSeen = GetKeyState(VK_LBUTTON) < 0;  // as of this message
    return std::nullopt;
  }));
  ShowWindow(w.hwnd(), SW_SHOW);
  PresentHalfTransparent(w.hwnd(), 200, 100);
  w.Clear();
  for (int i = 0; i < 2; ++i) {
    InjectMouse(WM_LBUTTONDOWN, 110, 110);
    InjectMouse(WM_LBUTTONUP, 110, 110);
  }
  PumpPending();
  auto ids = w.Ids();
  std::vector<UINT> buttons;
  std::copy_if(ids.begin(), ids.end(), std::back_inserter(buttons),
               [](UINT m) { return m >= WM_LBUTTONDOWN && m <= WM_LBUTTONDBLCLK; });
  EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_TRUE(leftDownSeen);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  EXPECT_EQ(GetKeyState(VK_LBUTTON), 0);
}

TEST(Input, CaptionHitDragsTheWindowWithTheMouse) {
  TempMachine machine;
  TestWindow w(Layered([](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_NCHITTEST) {
      RECT r;
      GetWindowRect(h, &r);
      return GET_Y_LPARAM(l) < r.top + 20 ? HTCAPTION : HTCLIENT;
    }
    return std::nullopt;
  }));
  ShowWindow(w.hwnd(), SW_SHOW);
  PresentHalfTransparent(w.hwnd(), 200, 100);
  w.Clear();
  InjectMouse(WM_LBUTTONDOWN, 110, 105);
  InjectMouse(WM_MOUSEMOVE, 140, 125);
  InjectMouse(WM_MOUSEMOVE, 160, 145);
  InjectMouse(WM_LBUTTONUP, 160, 145);
  PostMessageW(w.hwnd(), WM_USER, 0, 0);  // dispatched from inside the move loop
  PumpPending();
  RECT r;
  GetWindowRect(w.hwnd(), &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 140);
  EXPECT_TRUE(Has(w, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(110, 105)));
  EXPECT_EQ(w.Count(WM_USER), 1);
  EXPECT_EQ(w.Count(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(w.Count(WM_ENTERSIZEMOVE), 1);
  EXPECT_EQ(w.Count(WM_EXITSIZEMOVE), 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Input, TrackMouseEventReportsHoverAndLeave) {
  TempMachine machine;
  TestWindow w(Layered());
  ShowWindow(w.hwnd(), SW_SHOW);
  PresentHalfTransparent(w.hwnd(), 200, 100);
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, w.hwnd(), 0};
  // Not over the window yet: the leave comes at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  PumpPending();
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 1);

  InjectMouse(WM_MOUSEMOVE, 130, 130);
  PumpPending();
  w.Clear();
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.dwHoverTime = 30;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_MOUSEHOVER) == 1; }, 2000));
  EXPECT_TRUE(Has(w, WM_MOUSEHOVER, 0, MAKELPARAM(30, 30)));
  InjectMouse(WM_MOUSEMOVE, 260, 130);  // onto the transparent half: the mouse left the window
  ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_MOUSELEAVE) == 1; }, 2000));
  InjectMouse(WM_MOUSEMOVE, 900, 900);
  PumpPending();
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 1);  // tracking ended with the first leave
  EXPECT_EQ(w.Count(WM_MOUSEHOVER), 1);
}

TEST(Input, CursorComesFromTheClassOrTheProcedure) {
  TempMachine machine;
  TestWindow::Options o = Layered();
  o.cursor = LoadCursorW(nullptr, IDC_ARROW);
  TestWindow w(o);
  ASSERT_NE(LoadCursorW(nullptr, IDC_HAND), nullptr);
  EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(0x400000), IDC_HAND), nullptr);
  ShowWindow(w.hwnd(), SW_SHOW);
  PresentHalfTransparent(w.hwnd(), 200, 100);
  InjectMouse(WM_MOUSEMOVE, 120, 120);
  PumpPending();
  EXPECT_EQ(win::backend::testing::CurrentCursorId(), 32512);
  w.SetHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_SETCURSOR) return std::nullopt;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  });
  InjectMouse(WM_MOUSEMOVE, 125, 120);
  PumpPending();
  EXPECT_EQ(win::backend::testing::CurrentCursorId(), 32649);
}

TEST(Input, AltF4ClosesTheForegroundWindow) {
  TempMachine machine;
  TestWindow w;
  HWND h = w.hwnd();
  ShowWindow(h, SW_SHOW);
  InjectKey(VK_F4, true, true);
  PumpPending();
  EXPECT_FALSE(IsWindow(h));
  auto ids = w.Ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), WM_CLOSE), ids.end());
}

}  // namespace
