#include <gtest/gtest.h>

#include "layerui/controls/layer_button_ctrl.h"
#include "layerui/controls/layer_label_ctrl.h"
#include "layerui/layer_control_group.h"
#include "tests/layerui/layer_fixtures.h"

namespace layer_test {
namespace {

using namespace win;

// A root view over (0, 0, 300, 200) with a button at (10, 10, 60, 40) and a group at
// (100, 100) holding a button at (5, 5) inside it.
class TreeTest : public LayerTest {
 protected:
  void SetUp() override {
    root_.Create(nullptr, &host_, static_cast<UINT>(-1), 0, 0, 300, 200, 0);
    button_ = new CLayerButtonCtrl;
    button_->Create(nullptr, &host_, 1, 10, 10, 50, 30, 0);
    root_.AddChild(button_, FALSE);
    group_ = new CLayerControlGroup;
    group_->Create(nullptr, &host_, 2, 100, 100, 100, 50, 0);
    root_.AddChild(group_, FALSE);
    inner_ = new CLayerButtonCtrl;
    inner_->Create(nullptr, &host_, 3, 5, 5, 20, 20, 0);
    group_->AddChild(inner_, FALSE);
    host_.Clear();
  }
  void Click(int x, int y) {
    BOOL handled = TRUE;
    root_.OnLButtonDown(0, x, y, &handled);
    root_.OnLButtonUp(0, x, y, &handled);
  }

  FakeLayerWindow host_;
  CLayerControlRootView root_;
  CLayerButtonCtrl* button_ = nullptr;
  CLayerControlGroup* group_ = nullptr;
  CLayerButtonCtrl* inner_ = nullptr;
};

TEST_F(TreeTest, ChildAtFindsTheDeepestControlInWindowCoordinates) {
  EXPECT_EQ(root_.ChildAt(10, 10), button_);
  EXPECT_EQ(root_.ChildAt(60, 40), nullptr) << "right and bottom edges are outside";
  EXPECT_EQ(root_.ChildAt(106, 106), inner_);
  RECT r;
  inner_->GetWindowRect(&r);
  EXPECT_EQ(r.left, 105);
  EXPECT_EQ(r.bottom, 125);
}

TEST_F(TreeTest, APointInAGroupWithoutAChildThereFindsNothingEvenOverALowerSibling) {
  auto* below = new CLayerLabelCtrl;
  below->Create(nullptr, &host_, 9, 100, 100, 200, 100, 0);
  root_.RemoveChild(group_, FALSE, FALSE);
  root_.AddChild(below, FALSE);
  root_.AddChild(group_, FALSE);
  EXPECT_EQ(root_.ChildAt(180, 140), nullptr);
  EXPECT_EQ(root_.ChildAt(250, 180), below);
}

TEST_F(TreeTest, ControlsOnAnotherPageAreNeitherHitNorTickedNorDrawn) {
  root_.SetPage(1, FALSE);
  button_->SetPage(2, FALSE);
  EXPECT_EQ(root_.ChildAt(20, 20), nullptr);
  button_->SetPage(1, FALSE);
  EXPECT_EQ(root_.ChildAt(20, 20), button_);

  const auto strip = StripImage(50, 30, {Argb(255, 255, 0, 0)});
  button_->SetImage(strip.get());
  button_->SetPage(2, FALSE);
  Surface s(300, 200);
  root_.Draw(s.dc());
  EXPECT_EQ(s.At(20, 20), 0u);
  button_->SetPage(-1, FALSE);
  root_.Draw(s.dc());
  EXPECT_NE(s.At(20, 20), 0u);
}

TEST_F(TreeTest, GroupsDrawChildrenInTheirOwnCoordinatesWithinTheClip) {
  const auto strip = StripImage(20, 20, {Argb(255, 0, 0, 255)});
  inner_->SetImage(strip.get());
  Surface s(300, 200);
  root_.Draw(s.dc());
  EXPECT_NE(s.At(110, 110), 0u);
  EXPECT_EQ(s.At(15, 15), 0u);
  POINT origin;
  GetViewportOrgEx(s.dc(), &origin);
  EXPECT_EQ(origin.x, 0) << "the group restores the viewport origin";

  Surface clipped(300, 200);
  HRGN clip = CreateRectRgn(0, 0, 50, 50);
  SelectClipRgn(clipped.dc(), clip);
  DeleteObject(clip);
  root_.Draw(clipped.dc());
  EXPECT_EQ(clipped.At(110, 110), 0u) << "outside the clip region nothing is drawn";
}

TEST_F(TreeTest, PressAndReleaseOutsideStillClicks) {
  BOOL handled = TRUE;
  root_.OnMouseMove(0, 20, 20);
  root_.OnLButtonDown(0, 20, 20, &handled);
  EXPECT_TRUE(handled) << "a button holds the press";
  EXPECT_EQ(root_.GetPressedControl(), button_);
  root_.OnLButtonUp(0, 290, 190, &handled);
  EXPECT_EQ(host_.Clicks(1), 1);
  EXPECT_EQ(root_.GetPressedControl(), nullptr);
}

TEST_F(TreeTest, DoubleClickGivesTwoClicks) {
  BOOL handled = TRUE;
  root_.OnLButtonDown(0, 20, 20, &handled);
  root_.OnLButtonUp(0, 20, 20, &handled);
  root_.OnLButtonDblClk(0, 20, 20, &handled);
  root_.OnLButtonUp(0, 20, 20, &handled);
  EXPECT_EQ(host_.Clicks(1), 2);
}

TEST_F(TreeTest, DisabledButtonIsHoveredButNotPressedNorClicked) {
  button_->SetEnabled(FALSE, FALSE);
  root_.OnMouseMove(0, 20, 20);
  EXPECT_TRUE(button_->IsHover());
  Click(20, 20);
  EXPECT_FALSE(button_->IsPressed());
  EXPECT_EQ(host_.Clicks(1), 0);
}

TEST_F(TreeTest, PressOnAMouseTransparentControlIsNotHandled) {
  auto* label = new CLayerLabelCtrl;
  label->Create(nullptr, &host_, 5, 200, 10, 50, 20, 0);
  root_.AddChild(label, FALSE);
  BOOL handled = TRUE;
  root_.OnLButtonDown(0, 210, 15, &handled);
  EXPECT_FALSE(handled);
  root_.OnLButtonUp(0, 210, 15, &handled);
  EXPECT_EQ(host_.Clicks(5), 0) << "a label is not clickable unless told";
  label->SetClickable(TRUE);
  EXPECT_FALSE(label->IsMouseTransparent());
  Click(210, 15);
  EXPECT_EQ(host_.Clicks(5), 1);
}

TEST_F(TreeTest, HoverMovesBetweenControlsWithEnterLeaveAndToolTips) {
  button_->SetToolTipOn(TRUE);
  button_->SetToolTipText(u"Remove");
  root_.OnMouseMove(0, 20, 20);
  root_.OnMouseMove(0, 21, 21);
  root_.OnMouseMove(0, 110, 110);
  EXPECT_FALSE(button_->IsHover());
  EXPECT_TRUE(inner_->IsHover());
  root_.OnMouseLeave();
  EXPECT_FALSE(inner_->IsHover());
  EXPECT_EQ(root_.GetHoverControl(), nullptr);
  const std::vector<std::u16string> expected{u"Remove", u"Remove", u"<off>", u"<off>", u"<off>"};
  EXPECT_EQ(host_.toolTips, expected);
}

TEST_F(TreeTest, MovingAControlRedrawsItsOldAndNewArea) {
  inner_->MoveTo(50, 20, TRUE);
  ASSERT_EQ(host_.invalidated.size(), 1u);
  const RECT r = host_.invalidated[0];
  EXPECT_EQ(r.left, 105);
  EXPECT_EQ(r.top, 105);
  EXPECT_EQ(r.right, 170);
  EXPECT_EQ(r.bottom, 140);
  inner_->MoveTo(50, 20, TRUE);
  EXPECT_EQ(host_.invalidated.size(), 1u) << "no change, no redraw";
}

TEST_F(TreeTest, DuplicateIdsKeepTheFirstInTheMapAndRemovalForgetsHoverAndPress) {
  auto* twin = new CLayerButtonCtrl;
  twin->Create(nullptr, &host_, 1, 200, 150, 20, 20, 0);
  root_.AddChild(twin, FALSE);
  EXPECT_EQ(root_.FindChild(1), button_);
  EXPECT_EQ(root_.ChildAt(205, 155), twin) << "both are hit-tested";
  EXPECT_EQ(root_.FindChild(3), nullptr) << "only direct children";

  root_.OnMouseMove(0, 20, 20);
  BOOL handled = TRUE;
  root_.OnLButtonDown(0, 20, 20, &handled);
  EXPECT_TRUE(root_.RemoveChild(button_, FALSE, FALSE));
  EXPECT_EQ(root_.GetHoverControl(), nullptr);
  EXPECT_EQ(root_.GetPressedControl(), nullptr);
  EXPECT_EQ(root_.FindChild(1), nullptr);
  root_.OnLButtonUp(0, 20, 20, &handled);
  EXPECT_EQ(host_.Clicks(1), 0);
  delete button_;  // removed without destroy: still the caller's
  EXPECT_FALSE(root_.RemoveChildByID(1, TRUE, FALSE));
}

TEST_F(TreeTest, TimersReachOnlyTheVisibleControlRunningThatId) {
  struct Ticking : CLayerControlBase {
    Ticking() : CLayerControlBase(99) {}
    void OnTimer(UINT id) override { ticks.push_back(id); }
    std::vector<UINT> ticks;
  };
  auto* a = new Ticking;
  a->Create(nullptr, &host_, 20, 0, 0, 1, 1, 0);
  a->StartTimer(20, 100);
  group_->AddChild(a, FALSE);
  auto* b = new Ticking;
  b->Create(nullptr, &host_, 21, 0, 0, 1, 1, 0);
  root_.AddChild(b, FALSE);
  root_.OnTimer(20);
  root_.OnTimer(21);
  EXPECT_EQ(a->ticks, std::vector<UINT>{20});
  EXPECT_TRUE(b->ticks.empty());
  a->SetVisible(FALSE, FALSE);
  root_.OnTimer(20);
  EXPECT_EQ(a->ticks.size(), 1u);
}

}  // namespace
}  // namespace layer_test
