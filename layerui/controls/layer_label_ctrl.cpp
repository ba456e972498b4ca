#include "layerui/controls/layer_label_ctrl.h"

#include "layerui/layer_draw.h"

using namespace win;
namespace gp = win::gdiplus;

CLayerLabelCtrl::CLayerLabelCtrl() : CLayerControlBase(kLayerTypeLabel) { textFormat_ = 0x1001; }

void CLayerLabelCtrl::Draw(HDC hdc) {
  if (text_.empty() || !font_) return;
  const RECT r = TextRect();
  if (outlineColor_ == kNoColor)
    DrawShadowedText(hdc, r, textColor_);
  else
    layer_draw::DrawOutlinedText(hdc, text_, r, font_, textColor_, outlineColor_, textFormat_, 254);
}

void CLayerLabelCtrl::OnLButtonUp(WPARAM, int, int, BOOL*) {
  if (clickable_) PostClick();
}

SIZE CLayerLabelCtrl::MeasureText(BOOL unlimitedWidth, BOOL unlimitedHeight) {
  SIZE size;
  if (text_.empty() || !font_ || !host_ || !IsWindow(host_)) return size;
  HDC dc = GetDC(host_);
  if (!dc) return size;
  {
    gp::Graphics g(dc);
    gp::StringFormat format;
    layer_draw::ApplyFormat(format, textFormat_);
    format.SetFormatFlags(gp::StringFormatFlagsMeasureTrailingSpaces);
    const gp::RectF layout{0, 0, unlimitedWidth ? 0.0f : static_cast<float>(rect_.right - rect_.left),
                           unlimitedHeight ? 0.0f : static_cast<float>(rect_.bottom - rect_.top)};
    gp::RectF box;
    if (g.MeasureString(text_.c_str(), -1, font_, layout, &format, &box) == gp::Ok) {
      size.cx = static_cast<LONG>(box.Width) + 1;
      size.cy = static_cast<LONG>(box.Height) + 1;
    }
  }
  ReleaseDC(host_, dc);
  return size;
}
