#include "layerui/layer_control_group.h"
#include "layerui/layer_window.h"

using namespace win;

CLayerControlRootView::CLayerControlRootView() : CLayerControlGroup(kLayerTypeRootView) {}

void CLayerControlRootView::ShowToolTipOf(ILayerControl* control) {
  if (!owner_) return;
  if (control && control->IsToolTipOn() && !control->GetToolTipText().empty())
    owner_->UpdateToolTip(TRUE, control->GetToolTipText());
  else
    owner_->UpdateToolTip(FALSE, u"");
}

void CLayerControlRootView::OnMouseMove(WPARAM keys, int x, int y) {
  ILayerControl* hit = ChildAt(x, y);
  if (hit != hover_control_) {
    if (hover_control_) {
      hover_control_->OnMouseLeave();
      if (owner_) owner_->UpdateToolTip(FALSE, u"");
    }
    hover_control_ = hit;
    if (hit) {
      POINT p;
      const POINT in{x, y};
      hit->PointFromWindow(&p, &in);
      hit->OnMouseEnter(keys, p.x, p.y);
      ShowToolTipOf(hit);
    }
  } else if (hit) {
    POINT p;
    const POINT in{x, y};
    hit->PointFromWindow(&p, &in);
    hit->OnMouseMove(keys, p.x, p.y);
    ShowToolTipOf(hit);
  }
}

void CLayerControlRootView::OnMouseLeave() {
  if (hover_control_) hover_control_->OnMouseLeave();
  if (pressed_control_ && pressed_control_ != hover_control_) pressed_control_->OnMouseLeave();
  hover_control_ = nullptr;
  pressed_control_ = nullptr;
  if (owner_) owner_->UpdateToolTip(FALSE, u"");
}

void CLayerControlRootView::Press(ILayerControl* hit, WPARAM keys, int x, int y, BOOL* handled, bool doubleClick) {
  if (hit && hit->IsEnabled()) {
    POINT p;
    const POINT in{x, y};
    hit->PointFromWindow(&p, &in);
    if (doubleClick)
      hit->OnLButtonDblClk(keys, p.x, p.y, handled);
    else
      hit->OnLButtonDown(keys, p.x, p.y, handled);
    pressed_control_ = hit;
  }
  if (handled && (!pressed_control_ || pressed_control_->IsMouseTransparent())) *handled = FALSE;
}

void CLayerControlRootView::OnLButtonDown(WPARAM keys, int x, int y, BOOL* handled) {
  Press(ChildAt(x, y), keys, x, y, handled, false);
}

void CLayerControlRootView::OnLButtonDblClk(WPARAM keys, int x, int y, BOOL* handled) {
  Press(ChildAt(x, y), keys, x, y, handled, true);
}

void CLayerControlRootView::OnLButtonUp(WPARAM keys, int x, int y, BOOL* handled) {
  ILayerControl* pressed = pressed_control_;
  if (!pressed) return;
  // Cleared first: the control's click may lead the window to remove it.
  pressed_control_ = nullptr;
  POINT p;
  const POINT in{x, y};
  pressed->PointFromWindow(&p, &in);
  pressed->OnLButtonUp(keys, p.x, p.y, handled);
}

void CLayerControlRootView::OnSetCursor(HWND, UINT, UINT, BOOL* handled) {
  if (hover_control_ && hover_control_->GetCursor()) {
    win::SetCursor(hover_control_->GetCursor());
    if (handled) *handled = TRUE;
    return;
  }
  if (handled) *handled = FALSE;
}
