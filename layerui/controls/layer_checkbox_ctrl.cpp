#include "layerui/controls/layer_checkbox_ctrl.h"

#include "layerui/image.h"
#include "layerui/layer_draw.h"

using namespace win;

CLayerCheckboxCtrl::CLayerCheckboxCtrl() : CLayerButtonCtrl(kLayerTypeCheckbox) { textFormat_ = 0x1001; }

void CLayerCheckboxCtrl::Draw(HDC hdc) {
  int textLeft = rect_.left;
  if (image_) {
    const int frame = StateIndex() + (checked_ ? 4 : 0);
    const int fw = image_->GetFrameWidth();
    const int h = image_->GetHeight();
    image_->DrawFrame(hdc, rect_.left, rect_.top + (rect_.bottom - rect_.top - h) / 2, fw, h, frame);
    textLeft = rect_.left + fw + 5;
  }
  if (text_.empty() || !font_) return;
  const RECT r{textLeft, rect_.top, rect_.right, rect_.bottom};
  layer_draw::DrawText(hdc, text_, r, font_, textColor_, textFormat_, 254);
}

void CLayerCheckboxCtrl::SetCheck(BOOL checked, BOOL redraw) {
  if (!checked_ == !checked) return;
  checked_ = checked;
  if (redraw) Invalidate(nullptr);
}

void CLayerCheckboxCtrl::OnLButtonUp(WPARAM, int, int, BOOL*) {
  if (!enabled_) return;
  Unpress();
  if (autoCheck_) SetCheck(!checked_, TRUE);
  PostClick();
}
