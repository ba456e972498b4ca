#include "layerui/controls/layer_button_ctrl.h"

#include "layerui/image.h"
#include "layerui/layer_draw.h"

using namespace win;

CLayerButtonCtrl::CLayerButtonCtrl() : CLayerButtonCtrl(kLayerTypeButton) {}

CLayerButtonCtrl::CLayerButtonCtrl(int type) : CLayerControlBase(type) { mouseTransparent_ = 0; }

void CLayerButtonCtrl::SetBkColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  bkColors_[0] = normal;
  bkColors_[1] = hover;
  bkColors_[2] = pressed;
  bkColors_[3] = disabled;
}

void CLayerButtonCtrl::SetStateTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  textColors_[0] = normal;
  textColors_[1] = hover;
  textColors_[2] = pressed;
  textColors_[3] = disabled;
  stateTextColorsOn_ = 1;
}

void CLayerButtonCtrl::Draw(HDC hdc) {
  const int state = StateIndex();
  if (image_) {
    image_->DrawFrame(hdc, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, state);
  } else if (bkColors_[state] != kNoColor) {
    layer_draw::FillRect(hdc, rect_, bkColors_[state], 254);
  }
  if (text_.empty() || !font_) return;
  DrawShadowedText(hdc, TextRect(), stateTextColorsOn_ ? textColors_[state] : textColor_);
}

void CLayerButtonCtrl::SetHover(bool hover) {
  if (!hover_ == !hover) return;
  hover_ = hover;
  Invalidate(nullptr);
}

bool CLayerButtonCtrl::Unpress() {
  if (!pressed_) return false;
  pressed_ = 0;
  Invalidate(nullptr);
  return true;
}

void CLayerButtonCtrl::OnMouseMove(WPARAM, int, int) { SetHover(true); }
void CLayerButtonCtrl::OnMouseEnter(WPARAM, int, int) { SetHover(true); }
void CLayerButtonCtrl::OnMouseLeave() { SetHover(false); }

void CLayerButtonCtrl::OnLButtonDown(WPARAM, int, int, BOOL*) {
  if (pressed_) return;
  pressed_ = 1;
  Invalidate(nullptr);
}

// A press released outside the button still clicks: the product relies on it.
void CLayerButtonCtrl::OnLButtonUp(WPARAM, int, int, BOOL*) {
  Unpress();
  PostClick();
}
