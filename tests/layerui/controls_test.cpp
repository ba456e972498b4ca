#include <gtest/gtest.h>

#include "layerui/controls/layer_animate_ctrl.h"
#include "layerui/controls/layer_button_ctrl.h"
#include "layerui/controls/layer_checkbox_ctrl.h"
#include "layerui/controls/layer_image_ctrl.h"
#include "layerui/controls/layer_label_ctrl.h"
#include "layerui/controls/layer_progress.h"
#include "tests/layerui/layer_fixtures.h"

namespace layer_test {
namespace {

using namespace win;

const std::uint32_t kRed = Argb(255, 255, 0, 0), kGreen = Argb(255, 0, 255, 0), kBlue = Argb(255, 0, 0, 255),
                    kYellow = Argb(255, 255, 255, 0), kCyan = Argb(255, 0, 255, 255), kMagenta = Argb(255, 255, 0, 255),
                    kGrey = Argb(255, 128, 128, 128), kBlack = Argb(255, 0, 0, 0);

bool IsWhite(std::uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; }

using ControlsTest = LayerTest;

enum class Press { None, Hover, Down, Disabled };
void Put(CLayerButtonCtrl& b, Press state) {
  BOOL handled = TRUE;
  if (state == Press::Hover || state == Press::Down) b.OnMouseEnter(0, 1, 1);
  if (state == Press::Down) b.OnLButtonDown(0, 1, 1, &handled);
  if (state == Press::Disabled) b.SetEnabled(FALSE, FALSE);
}

TEST_F(ControlsTest, ButtonShowsTheFrameOfItsState) {
  const auto four = StripImage(20, 10, {kRed, kGreen, kBlue, kYellow});
  const auto three = StripImage(20, 10, {kRed, kGreen, kBlue});
  struct Case {
    const CImage* strip;
    Press state;
    std::uint32_t expected;
  } cases[] = {
      {four.get(), Press::None, kRed},        {four.get(), Press::Hover, kGreen},   {four.get(), Press::Down, kBlue},
      {four.get(), Press::Disabled, kYellow}, {three.get(), Press::Disabled, kRed},  // no disabled frame: frame 0
  };
  for (const Case& c : cases) {
    FakeLayerWindow host;
    CLayerButtonCtrl button;
    button.Create(nullptr, &host, 7, 5, 5, 20, 10, 0);
    button.SetImage(const_cast<CImage*>(c.strip));
    Put(button, c.state);
    Surface s(40, 20);
    button.Draw(s.dc());
    EXPECT_TRUE(Near(s.At(15, 10), c.expected)) << std::hex << s.At(15, 10) << " state " << static_cast<int>(c.state);
    EXPECT_EQ(s.At(2, 2), 0u) << "drew outside the button";
  }
}

TEST_F(ControlsTest, ButtonCaptionIsDrawnInsideInItsStateColour) {
  FakeLayerWindow host;
  const auto strip = StripImage(120, 30, {kBlack, kBlack, kBlack, kBlack});
  CLayerButtonCtrl button;
  button.Create(nullptr, &host, 1, 10, 10, 120, 30, 0);
  button.SetImage(strip.get());
  button.SetFont(&font_);
  button.SetText(u"Uninstall", FALSE);
  button.SetStateTextColors(RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0));
  Surface s(160, 60);
  button.Draw(s.dc());
  EXPECT_GT(s.Count({10, 10, 130, 40}, IsWhite), 20);
  EXPECT_EQ(s.Count({0, 0, 160, 10}, [](std::uint32_t p) { return p != 0; }), 0);
  // Centred: the caption's white pixels sit around the middle column.
  const auto [first, last] = [&] {
    int a = 999, b = -1;
    for (int y = 10; y < 40; ++y)
      for (int x = 10; x < 130; ++x)
        if (IsWhite(s.At(x, y))) a = std::min(a, x), b = std::max(b, x);
    return std::pair{a, b};
  }();
  EXPECT_NEAR((first + last) / 2.0, 70, 4);
}

TEST_F(ControlsTest, ButtonClicksOnEveryReleaseAfterAPressAndRedrawsOnlyOnChange) {
  FakeLayerWindow host;
  CLayerButtonCtrl button;
  button.Create(nullptr, &host, 42, 0, 0, 10, 10, 0);
  BOOL handled = TRUE;
  button.OnMouseEnter(0, 1, 1);
  button.OnMouseMove(0, 2, 2);  // already hovered: no second redraw
  EXPECT_EQ(host.invalidated.size(), 1u);
  button.OnLButtonDown(0, 1, 1, &handled);
  button.OnLButtonUp(0, 500, 500, &handled);  // released far outside: still a click
  EXPECT_EQ(host.Clicks(42), 1);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_FALSE(button.IsMouseTransparent());
}

TEST_F(ControlsTest, CheckBoxFrameFollowsStateAndCheckAndTextStartsAfterTheBox) {
  const auto strip = StripImage(16, 16, {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta, kGrey, kBlack});
  struct Case {
    bool checked;
    Press state;
    std::uint32_t expected;
  } cases[] = {{false, Press::None, kRed},     {false, Press::Hover, kGreen}, {true, Press::None, kCyan},
               {true, Press::Hover, kMagenta}, {true, Press::Down, kGrey},    {true, Press::Disabled, kBlack}};
  for (const Case& c : cases) {
    FakeLayerWindow host;
    CLayerCheckboxCtrl box;
    box.Create(nullptr, &host, 3, 0, 0, 200, 30, 0);
    box.SetImage(strip.get());
    box.SetCheck(c.checked, FALSE);
    Put(box, c.state);
    box.SetFont(&font_);
    box.SetTextColor(RGB(255, 255, 255), FALSE);
    box.SetText(u"Keep data", FALSE);
    Surface s(200, 30);
    box.Draw(s.dc());
    EXPECT_TRUE(Near(s.At(8, 15), c.expected)) << std::hex << s.At(8, 15);
    EXPECT_EQ(s.At(8, 3), 0u) << "the box is centred vertically";
    EXPECT_EQ(s.Count({16, 0, 21, 30}, IsWhite), 0) << "text starts 5 pixels after the box";
    EXPECT_GT(s.Count({21, 0, 200, 30}, IsWhite), 10);
  }
}

TEST_F(ControlsTest, CheckBoxTogglesOnClickOnlyWhenEnabledAndAutoCheck) {
  FakeLayerWindow host;
  CLayerCheckboxCtrl box;
  box.Create(nullptr, &host, 9, 0, 0, 20, 20, 0);
  BOOL handled = TRUE;
  box.OnLButtonDown(0, 1, 1, &handled);
  box.OnLButtonUp(0, 1, 1, &handled);
  EXPECT_TRUE(box.GetCheck());
  EXPECT_EQ(host.Clicks(9), 1);
  box.SetAutoCheck(FALSE);
  box.OnLButtonUp(0, 1, 1, &handled);
  EXPECT_TRUE(box.GetCheck());
  EXPECT_EQ(host.Clicks(9), 2);
  box.SetEnabled(FALSE, FALSE);
  box.OnLButtonUp(0, 1, 1, &handled);
  EXPECT_EQ(host.Clicks(9), 2);
}

TEST_F(ControlsTest, LabelOutlineReplacesTheShadow) {
  auto isBlue = [](std::uint32_t p) { return Blue(p) > 150 && Red(p) < 60 && Green(p) < 60; };
  auto isGreen = [](std::uint32_t p) { return Green(p) > 150 && Red(p) < 60 && Blue(p) < 60; };
  for (bool outline : {false, true}) {
    FakeLayerWindow host;
    CLayerLabelCtrl label;
    label.Create(nullptr, &host, 1, 0, 0, 150, 30, 0);
    label.SetFont(&font_);
    label.SetText(u"Wallpaper", FALSE);
    label.SetTextColor(RGB(255, 0, 0), FALSE);
    label.SetShadowColor(RGB(0, 0, 255), FALSE);
    if (outline) label.SetOutlineColor(RGB(0, 255, 0));
    Surface s(150, 30);
    label.Draw(s.dc());
    const RECT all{0, 0, 150, 30};
    EXPECT_EQ(s.Count(all, isBlue) > 0, !outline) << "outline " << outline;
    EXPECT_EQ(s.Count(all, isGreen) > 0, outline) << "outline " << outline;
  }
}

TEST_F(ControlsTest, TextFormatBitsPlaceTheText) {
  struct Case {
    DWORD format;
    bool centredX, centredY;
  } cases[] = {{0x1011, true, true}, {0x1001, false, true}, {0, false, false}};
  for (const Case& c : cases) {
    FakeLayerWindow host;
    CLayerLabelCtrl label;
    label.Create(nullptr, &host, 1, 0, 0, 200, 60, 0);
    label.SetFont(&font_);
    label.SetTextColor(RGB(255, 255, 255), FALSE);
    label.SetText(u"Text", FALSE);
    label.SetTextFormat(c.format);
    Surface s(200, 60);
    label.Draw(s.dc());
    int left = 999, right = -1, top = 999, bottom = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        if (Alpha(s.At(x, y)) > 100)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "no text for format " << c.format;
    if (c.centredX)
      EXPECT_NEAR((left + right) / 2.0, 100, 4) << c.format;
    else
      EXPECT_LT(left, 6) << c.format;
    if (c.centredY)
      EXPECT_NEAR((top + bottom) / 2.0, 30, 5) << c.format;
    else
      EXPECT_LT(top, 8) << c.format;
  }
}

TEST_F(ControlsTest, ProgressBarLengthFollowsPositionWithinTheInsets) {
  struct Case {
    std::uint64_t pos, range;
    int width;  // of the bar inside the 100-pixel inner width; 0 = none
  } cases[] = {{1, 100, 1}, {0, 100, 0}, {150, 100, 100}, {50, 100, 50}, {1, 1000, 1}, {5, 0, 0}};
  for (const Case& c : cases) {
    FakeLayerWindow host;
    CLayerProgress bar;
    bar.Create(nullptr, &host, 1, 0, 0, 104, 10, 0);
    bar.SetBarInsets(RECT{2, 2, 2, 2});
    bar.SetBarColor(RGB(255, 0, 0), FALSE);
    bar.SetRange(c.range, FALSE);
    bar.SetPos(c.pos, FALSE);
    // The percentage text would cover the bar; it is asked for only where nothing may be drawn.
    bar.SetShowText(c.width == 0);
    bar.SetFont(&font_);
    bar.SetTextColor(RGB(0, 0, 255), FALSE);
    Surface s(104, 10);
    bar.Draw(s.dc());
    const auto [first, last] = s.Span(5, 200);
    const int red = s.Count({0, 0, 104, 10}, [](std::uint32_t p) { return Red(p) > 200 && Blue(p) < 60; });
    if (c.width == 0) {
      EXPECT_EQ(red, 0) << c.pos << "/" << c.range;
      EXPECT_EQ(s.Count({0, 0, 104, 10}, [](std::uint32_t p) { return p != 0; }), 0) << "no bar, no text";
    } else {
      EXPECT_EQ(first, 2) << c.pos << "/" << c.range;
      EXPECT_EQ(s.Count({0, 5, 104, 6}, [](std::uint32_t p) { return Red(p) > 200; }), c.width) << c.pos;
      EXPECT_EQ(s.At(50, 0), 0u) << "the insets stay clear";
    }
  }
}

TEST_F(ControlsTest, ProgressOrientationsKeepTheirStartEdge) {
  struct Case {
    int orientation;
    POINT filled, empty;
  } cases[] = {{0, {5, 5}, {95, 5}}, {1, {95, 5}, {5, 5}}};
  for (const Case& c : cases) {
    FakeLayerWindow host;
    CLayerProgress bar;
    bar.Create(nullptr, &host, 1, 0, 0, 100, 10, 0);
    bar.SetOrientation(c.orientation);
    bar.SetBarColor(RGB(0, 255, 0), FALSE);
    bar.SetPos(30, FALSE);
    Surface s(100, 10);
    bar.Draw(s.dc());
    EXPECT_GT(Green(s.At(c.filled.x, c.filled.y)), 200) << c.orientation;
    EXPECT_EQ(s.At(c.empty.x, c.empty.y), 0u) << c.orientation;
  }
}

TEST_F(ControlsTest, InstallProgressBarFillsHalfOfThreeHundredEightWithRoundEnds) {
  FakeLayerWindow host;
  InstallProgressBar bar;
  bar.Create(nullptr, &host, 1, 0, 0, 308, 6, 0);
  bar.SetPos(50, FALSE);
  Surface s(320, 6);
  bar.Draw(s.dc());
  const auto [first, last] = s.Span(3, 128);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 153);
  EXPECT_LT(Alpha(s.At(0, 0)), 200) << "rounded corner";
  EXPECT_EQ(Alpha(s.At(80, 3)), 255);
  EXPECT_GT(Red(s.At(150, 3)), Red(s.At(2, 3))) << "gradient from dark to light red";
}

TEST_F(ControlsTest, AnimationStopsOnItsLastTickShowsItsStillAndPostsTheEndOnce) {
  const auto strip = StripImage(10, 10, {kRed, kGreen, kBlue});
  const auto still = StripImage(10, 10, {kGrey});
  FakeLayerWindow host;
  CLayerAnimateCtrl anim;
  anim.Create(nullptr, &host, 77, 0, 0, 10, 10, 0);
  anim.SetFrames(strip.get(), 50, FALSE);
  anim.SetStillImage(still.get());
  anim.Play();
  EXPECT_TRUE(host.timers.count(77));
  EXPECT_EQ(anim.GetTimerID(), 77);
  Surface s(10, 10);
  anim.OnTimer(77);
  anim.OnTimer(77);
  anim.Draw(s.dc());
  EXPECT_TRUE(Near(s.At(5, 5), kBlue));
  anim.OnTimer(77);  // the last frame's tick
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_FALSE(host.timers.count(77));
  anim.OnTimer(77);
  int ends = 0;
  for (const auto& p : host.posted) ends += p.msg == WM_LAYER_ANIMATION_END && p.wParam == 77;
  EXPECT_EQ(ends, 1);
  anim.Draw(s.dc());
  EXPECT_TRUE(Near(s.At(5, 5), kGrey));
}

TEST_F(ControlsTest, AnimationLoopsAndPlaysBackwardsWhenReversed) {
  const auto strip = StripImage(10, 10, {kRed, kGreen, kBlue});
  FakeLayerWindow host;
  CLayerAnimateCtrl anim;
  anim.Create(nullptr, &host, 5, 0, 0, 10, 10, 0);
  anim.SetFrames(strip.get(), 100, TRUE);
  anim.SetReverse(TRUE);
  anim.Play();
  Surface s(10, 10);
  anim.Draw(s.dc());
  EXPECT_TRUE(Near(s.At(5, 5), kBlue));
  for (int i = 0; i < 3; ++i) anim.OnTimer(5);
  EXPECT_TRUE(anim.IsPlaying());
  EXPECT_EQ(anim.GetCurrentFrame(), 0);
}

TEST_F(ControlsTest, AnimationIntervalIsClamped) {
  const std::pair<UINT, UINT> cases[] = {{10, 20}, {20, 20}, {100, 100}, {30000, 30000}, {40000, 30000}};
  for (const auto& [given, kept] : cases) {
    CLayerAnimateCtrl anim;
    anim.SetFrames(nullptr, given, TRUE);
    EXPECT_EQ(anim.GetInterval(), kept) << given;
  }
}

TEST_F(ControlsTest, ImageModesPlaceThePicture) {
  const auto picture = StripImage(10, 6, {kRed});
  const auto frames = StripImage(10, 6, {kRed, kGreen});
  FakeLayerWindow host;
  {
    CLayerImageCtrl image;
    image.Create(nullptr, &host, 1, 0, 0, 30, 20, 0);
    image.SetImage(picture.get(), FALSE);
    Surface s(30, 20);
    image.Draw(s.dc());
    EXPECT_TRUE(Near(s.At(10, 7), kRed)) << "centred at (10, 7)";
    EXPECT_EQ(s.At(9, 7), 0u);
    EXPECT_EQ(s.At(20, 7), 0u);
  }
  {
    CLayerImageCtrl image;
    image.Create(nullptr, &host, 1, 0, 0, 30, 20, 0);
    image.SetImage(picture.get(), FALSE);
    image.SetDrawStretched();
    Surface s(30, 20);
    image.Draw(s.dc());
    EXPECT_TRUE(Near(s.At(1, 1), kRed));
    EXPECT_TRUE(Near(s.At(28, 18), kRed));
  }
  {
    CLayerImageCtrl image;
    image.Create(nullptr, &host, 1, 0, 0, 10, 6, 0);
    image.SetImage(frames.get(), FALSE);
    image.SetDrawFrame(1);
    Surface s(10, 6);
    image.Draw(s.dc());
    EXPECT_TRUE(Near(s.At(5, 3), kGreen));
  }
  {
    CLayerImageCtrl image;  // style bit 0: sized to the whole image
    image.Create(nullptr, &host, 1, 3, 4, 1, 1, 1);
    image.SetImage(frames.get(), FALSE);
    RECT r;
    image.GetRect(&r);
    EXPECT_EQ(r.right, 23);
    EXPECT_EQ(r.bottom, 10);
  }
}

}  // namespace
}  // namespace layer_test
