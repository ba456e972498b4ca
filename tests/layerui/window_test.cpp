#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "layerui/controls/layer_button_ctrl.h"
#include "layerui/controls/layer_label_ctrl.h"
#include "layerui/layer_window_base.h"
#include "platform/commctrl.h"
#include "platform/linux/testing/user_test.h"
#include "tests/layerui/layer_fixtures.h"
#include "tests/support/test_window.h"

namespace layer_test {
namespace {

using namespace win;
using testing_support::PumpPending;
using testing_support::PumpUntil;
using win::backend::testing::InjectMouse;
using win::backend::testing::ReadWindowPicture;

constexpr int kW = 200, kH = 120, kX = 300, kY = 200;
const std::uint32_t kPanel = Argb(255, 30, 40, 60);

class TestLayerWnd : public CLayerWindowBase<TestLayerWnd, CLayeredWinTraits> {
 public:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override {
    if (CLayerWindowCore::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId)) return TRUE;
    if (msg == WM_COMMAND) {
      commands.push_back(LOWORD(wParam));
      result = 0;
      return TRUE;
    }
    if (msg == WM_LAYER_DRAG) ++drags;
    return FALSE;
  }
  void DrawBackground(HDC hdc, RECT client) override {
    ++backgroundDraws;
    if (background) background->DrawFrame(hdc, 0, 0, client.right, client.bottom, 0);
  }
  CImage* background = nullptr;
  int backgroundDraws = 0;
  int drags = 0;
  std::vector<UINT> commands;
};

class WindowTest : public LayerTest {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    panel_ = StripImage(kW, kH, {kPanel}, 16);
    buttonStrip_ = StripImage(60, 30, {Argb(255, 200, 0, 0), Argb(255, 0, 200, 0), Argb(255, 0, 0, 200)});
    wnd_.background = panel_.get();
    ASSERT_NE(wnd_.Create(nullptr, RECT{kX, kY, kX + kW, kY + kH}), nullptr);
    button_ = new CLayerButtonCtrl;
    button_->Create(wnd_.m_hWnd, &wnd_, 11, 20, 20, 60, 30, 0);
    button_->SetImage(buttonStrip_.get());
    wnd_.GetRootView()->AddChild(button_, FALSE);
    label_ = new CLayerLabelCtrl;
    label_->Create(wnd_.m_hWnd, &wnd_, 12, 20, 70, 100, 30, 0);
    label_->SetFont(&font_);
    label_->SetText(u"drag me", FALSE);
    wnd_.GetRootView()->AddChild(label_, FALSE);
    ShowWindow(wnd_.m_hWnd, SW_SHOW);
    wnd_.InvalidateLayer(nullptr, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return wnd_.PendingUpdates() == 0 && ReadWindowPicture(wnd_.m_hWnd).has_value(); }));
  }
  void TearDown() override {
    if (wnd_.m_hWnd) DestroyWindow(wnd_.m_hWnd);
  }
  std::uint32_t Pixel(int x, int y) {
    PumpPending();
    auto picture = ReadWindowPicture(wnd_.m_hWnd);
    return picture ? picture->At(x, y) : 0xdeadbeef;
  }
  // Screen input, then the window's queue until it is quiet.
  void Mouse(UINT msg, int x, int y) {
    InjectMouse(msg, kX + x, kY + y);
    PumpUntil([] { return false; }, 60);
  }

  std::unique_ptr<CImage> panel_, buttonStrip_;
  TestLayerWnd wnd_;
  CLayerButtonCtrl* button_ = nullptr;
  CLayerLabelCtrl* label_ = nullptr;
};

TEST_F(WindowTest, CompositionIsPremultipliedWithTransparentRoundedCorners) {
  auto picture = ReadWindowPicture(wnd_.m_hWnd);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, kW);
  EXPECT_EQ(Alpha(picture->At(0, 0)), 0);
  EXPECT_EQ(Alpha(picture->At(kW - 1, kH - 1)), 0);
  EXPECT_TRUE(Near(picture->At(kW / 2, 5), kPanel)) << std::hex << picture->At(kW / 2, 5);
  EXPECT_TRUE(Near(picture->At(150, 100), kPanel));
  // The edge of a rounded corner is partly covered: its colour is scaled down with its alpha.
  int x = 0;
  while (x < kW / 2 && Alpha(picture->At(x, 4)) == 0) ++x;
  const std::uint32_t edge = picture->At(x, 4);
  ASSERT_GT(Alpha(edge), 0);
  ASSERT_LT(Alpha(edge), 255);
  EXPECT_LE(Red(edge), Alpha(edge));
  EXPECT_NEAR(Blue(edge), 60 * Alpha(edge) / 255.0, 3);
  EXPECT_TRUE(Near(picture->At(50, 35), Argb(255, 200, 0, 0))) << "the button's normal frame";
}

TEST_F(WindowTest, HoverPressAndReleaseChangeFramesAndClick) {
  Mouse(WM_MOUSEMOVE, 40, 30);
  EXPECT_TRUE(Near(Pixel(50, 35), Argb(255, 0, 200, 0))) << std::hex << Pixel(50, 35);
  Mouse(WM_LBUTTONDOWN, 40, 30);
  EXPECT_TRUE(Near(Pixel(50, 35), Argb(255, 0, 0, 200)));
  EXPECT_EQ(GetCapture(), wnd_.m_hWnd);
  Mouse(WM_LBUTTONUP, 40, 30);
  EXPECT_EQ(wnd_.commands, std::vector<UINT>{11});
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Near(Pixel(50, 35), Argb(255, 0, 200, 0)));
  Mouse(WM_MOUSEMOVE, 150, 20);
  EXPECT_TRUE(Near(Pixel(50, 35), Argb(255, 200, 0, 0))) << "leaving the button";
}

TEST_F(WindowTest, PressingALabelDragsTheWindowAndPressingAButtonDoesNot) {
  Mouse(WM_LBUTTONDOWN, 40, 30);
  Mouse(WM_MOUSEMOVE, 70, 60);
  Mouse(WM_LBUTTONUP, 70, 60);
  RECT r;
  GetWindowRect(wnd_.m_hWnd, &r);
  EXPECT_EQ(r.left, kX);
  EXPECT_EQ(wnd_.drags, 0);

  // The move runs in the system's modal loop, so the rest of the gesture comes from elsewhere
  // while the button is held.
  InjectMouse(WM_LBUTTONDOWN, kX + 30, kY + 80);
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    InjectMouse(WM_MOUSEMOVE, kX + 60, kY + 100);
    InjectMouse(WM_LBUTTONUP, kX + 60, kY + 100);
  });
  PumpUntil([] { return false; }, 400);
  user.join();
  GetWindowRect(wnd_.m_hWnd, &r);
  EXPECT_EQ(r.left, kX + 30);
  EXPECT_EQ(r.top, kY + 20);
  EXPECT_EQ(wnd_.drags, 1);
  EXPECT_TRUE(wnd_.commands.size() == 1 && wnd_.commands[0] == 11) << "the first press clicked the button";
}

TEST_F(WindowTest, TimersAreSetOncePerIdAndStoppedOnlyWhenRunning) {
  EXPECT_TRUE(wnd_.StartTimer(5, 50));
  EXPECT_TRUE(wnd_.StartTimer(5, 5000));
  EXPECT_EQ(wnd_.RunningTimers().size(), 1u);
  EXPECT_FALSE(wnd_.StopTimer(6));
  EXPECT_TRUE(wnd_.StopTimer(5));
  EXPECT_FALSE(wnd_.StopTimer(5));
  TestLayerWnd never;
  EXPECT_FALSE(never.StartTimer(1, 100)) << "no window";
  EXPECT_TRUE(never.RunningTimers().empty());
}

TEST_F(WindowTest, ToolTipFollowsTheHoveredControl) {
  button_->SetToolTipOn(TRUE);
  button_->SetToolTipText(u"Remove everything");
  Mouse(WM_MOUSEMOVE, 40, 30);
  Mouse(WM_MOUSEMOVE, 41, 31);
  HWND tip = wnd_.GetToolTipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  char16_t text[80] = {};
  TOOLINFOW info;
  info.cbSize = sizeof info;
  info.hwnd = GetParent(wnd_.m_hWnd);
  info.uId = reinterpret_cast<UINT_PTR>(wnd_.m_hWnd);
  info.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(text), u"Remove everything");
  Mouse(WM_MOUSEMOVE, 150, 20);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
  DestroyWindow(wnd_.m_hWnd);
  EXPECT_FALSE(IsWindow(tip));
}

TEST_F(WindowTest, BackgroundIsRedrawnOnlyWhenMarkedOrResizedOrOnThemeChange) {
  const int before = wnd_.backgroundDraws;
  button_->SetText(u"x", TRUE);
  PumpUntil([&] { return wnd_.PendingUpdates() == 0; });
  EXPECT_EQ(wnd_.backgroundDraws, before);
  SendMessageW(wnd_.m_hWnd, WM_THEMECHANGED, 0, 0);
  PumpUntil([&] { return wnd_.backgroundDraws > before; }, 1000);
  EXPECT_EQ(wnd_.backgroundDraws, before + 1);
  SetWindowPos(wnd_.m_hWnd, nullptr, 0, 0, kW + 20, kH, SWP_NOMOVE | SWP_NOZORDER);
  wnd_.InvalidateLayer(nullptr, FALSE);
  PumpUntil([&] { return wnd_.backgroundDraws == before + 2; }, 1000);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(wnd_.backgroundDraws, before + 2);
  EXPECT_EQ(ReadWindowPicture(wnd_.m_hWnd)->width, kW + 20);
}

TEST_F(WindowTest, QueuedUpdatesAreFreedWhenTheWindowGoesAndFailedPostsFreeAtOnce) {
  for (int i = 0; i < 3; ++i) wnd_.InvalidateLayer(new RECT{0, 0, 10, 10}, FALSE);
  EXPECT_EQ(wnd_.PendingUpdates(), 3u);
  DestroyWindow(wnd_.m_hWnd);
  EXPECT_EQ(wnd_.PendingUpdates(), 0u);
  wnd_.InvalidateLayer(new RECT{0, 0, 10, 10}, FALSE);  // no window: freed, not kept
  EXPECT_EQ(wnd_.PendingUpdates(), 0u);
}

}  // namespace
}  // namespace layer_test
