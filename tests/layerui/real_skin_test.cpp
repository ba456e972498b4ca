// The controls drawn with the skin Uninstall.exe carries, as the windows use it.
#include <gtest/gtest.h>

#include <filesystem>

#include "layerui/controls/layer_button_ctrl.h"
#include "layerui/controls/layer_checkbox_ctrl.h"
#include "layerui/layer_window_base.h"
#include "layerui/skin/res_initializer.h"
#include "layerui/skin/skin_manager.h"
#include "platform/linux/testing/user_test.h"
#include "platform/module.h"
#include "tests/layerui/layer_fixtures.h"
#include "tests/support/test_window.h"

namespace layer_test {
namespace {

using namespace win;

bool IsWhite(std::uint32_t p) { return Red(p) > 220 && Green(p) > 220 && Blue(p) > 220; }

class RealSkinTest : public LayerTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(machine_.Host(u"C:\\run"));
    std::filesystem::copy_file(std::filesystem::path(ORVY_BIN_DIR) / "Uninstall.exe",
                               machine_.Host(u"C:\\run\\Uninstall.exe"));
    exe_ = LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe_, nullptr);
    ResInitializer::Instance()->Init();
  }
  void TearDown() override {
    ResInitializer::Instance()->Uninit();
    if (exe_) FreeLibrary(exe_);
  }
  CImage* Image(int id) { return CSkinManager::GetInstance()->GetImage(id, exe_); }
  HMODULE exe_ = nullptr;
};

TEST_F(RealSkinTest, WideButtonChangesWithHoverAndPressAndCarriesAWhiteCaption) {
  CImage* strip = Image(237);
  ASSERT_TRUE(strip && strip->IsValid());
  ASSERT_EQ(strip->GetFrameWidth(), 158);
  std::uint32_t centre[3] = {};
  for (int state = 0; state < 3; ++state) {
    FakeLayerWindow host;
    CLayerButtonCtrl button;
    button.Create(nullptr, &host, 1, 0, 0, 158, 45, 0);
    button.SetImage(strip);
    button.SetFont(&font_);
    button.SetTextColor(RGB(255, 255, 255), FALSE);
    button.SetText(u"立即卸载", FALSE);
    BOOL handled = TRUE;
    if (state >= 1) button.OnMouseEnter(0, 1, 1);
    if (state == 2) button.OnLButtonDown(0, 1, 1, &handled);
    Surface s(158, 45);
    button.Draw(s.dc());
    centre[state] = s.At(10, 22);
    EXPECT_GT(Alpha(centre[state]), 200) << state;
    EXPECT_GT(s.Count({30, 5, 128, 40}, IsWhite), 30) << "caption in state " << state;
    EXPECT_EQ(s.Count({0, 0, 158, 45}, IsWhite) - s.Count({30, 5, 128, 40}, IsWhite), 0) << "caption stays centred";
  }
  EXPECT_FALSE(Near(centre[0], centre[1], 2)) << "hover differs from normal";
  EXPECT_FALSE(Near(centre[1], centre[2], 2)) << "pressed differs from hover";
}

TEST_F(RealSkinTest, CheckBoxFramesDifferWhenChecked) {
  CImage* strip = Image(262);
  ASSERT_TRUE(strip && strip->IsValid());
  ASSERT_EQ(strip->GetFrameWidth(), 16);
  Surface plain(16, 16), ticked(16, 16);
  for (bool checked : {false, true}) {
    FakeLayerWindow host;
    CLayerCheckboxCtrl box;
    box.Create(nullptr, &host, 1, 0, 0, 16, 16, 0);
    box.SetImage(strip);
    box.SetCheck(checked, FALSE);
    box.Draw((checked ? ticked : plain).dc());
  }
  int differing = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) differing += !Near(plain.At(x, y), ticked.At(x, y), 8);
  EXPECT_GT(differing, 10);
}

class MainBackground : public CLayerWindowBase<MainBackground, CLayeredWinTraits> {
 public:
  void DrawBackground(HDC hdc, RECT client) override {
    if (image) image->DrawFrame(hdc, 0, 0, client.right, client.bottom, 0);
  }
  CImage* image = nullptr;
};

TEST_F(RealSkinTest, MainWindowIsTransparentOutsideItsRoundedPanelAndOpaqueInside) {
  MainBackground wnd;
  wnd.image = Image(305);
  ASSERT_TRUE(wnd.image && wnd.image->IsValid());
  ASSERT_NE(wnd.Create(nullptr, RECT{50, 50, 500, 541}), nullptr);
  ShowWindow(wnd.m_hWnd, SW_SHOW);
  ASSERT_TRUE(
      testing_support::PumpUntil([&] { return win::backend::testing::ReadWindowPicture(wnd.m_hWnd).has_value(); }));
  const auto picture = win::backend::testing::ReadWindowPicture(wnd.m_hWnd);
  EXPECT_EQ(Alpha(picture->At(0, 0)), 0);
  EXPECT_EQ(Alpha(picture->At(449, 490)), 0);
  EXPECT_EQ(Alpha(picture->At(225, 245)), 255);
  for (int x : {0, 225, 449})
    for (int y : {0, 245, 490}) {
      const std::uint32_t p = picture->At(x, y);
      EXPECT_LE(std::max({Red(p), Green(p), Blue(p)}), Alpha(p)) << "premultiplied at " << x << "," << y;
    }
  DestroyWindow(wnd.m_hWnd);
}

}  // namespace
}  // namespace layer_test
