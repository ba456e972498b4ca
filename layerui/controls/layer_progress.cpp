#include "layerui/controls/layer_progress.h"

#include <algorithm>

#include "layerui/image.h"
#include "layerui/layer_draw.h"
#include "text/format.h"

using namespace win;
namespace gp = win::gdiplus;

CLayerProgress::CLayerProgress() : CLayerProgress(kLayerTypeProgress) {}
CLayerProgress::CLayerProgress(int type) : CLayerControlBase(type) {}

void CLayerProgress::SetBkColor(COLORREF color, BOOL redraw) {
  bkColor_ = color;
  if (redraw) Invalidate(nullptr);
}

void CLayerProgress::SetBkImage(CImage* image, int cap1, int cap2) {
  bkImage_ = image;
  bkCaps_[0] = cap1;
  bkCaps_[1] = cap2;
}

void CLayerProgress::SetBarColor(COLORREF color, BOOL redraw) {
  barColor_ = color;
  if (redraw) Invalidate(nullptr);
}

void CLayerProgress::SetBarImage(CImage* image, int cap1, int cap2) {
  barImage_ = image;
  barCaps_[0] = cap1;
  barCaps_[1] = cap2;
  barTiled_ = 0;
}

void CLayerProgress::SetBarTiles(CImage* image, int gap) {
  barImage_ = image;
  tileGap_ = gap;
  barTiled_ = 1;
}

void CLayerProgress::SetRange(std::uint64_t range, BOOL redraw) {
  if (range == range_) return;
  range_ = range;
  if (redraw) Invalidate(nullptr);
}

void CLayerProgress::SetPos(std::uint64_t pos, BOOL redraw) {
  if (pos == pos_) return;
  pos_ = pos;
  if (redraw) Invalidate(nullptr);
}

void CLayerProgress::DrawCaps(CImage* image, HDC hdc, const RECT& rect, const int caps[2]) {
  if (orientation_ >= 2)
    layer_draw::DrawVerticalCaps(image, hdc, rect, caps[0], caps[1]);
  else
    layer_draw::DrawHorizontalCaps(image, hdc, rect, caps[0], caps[1]);
}

void CLayerProgress::DrawBackground(HDC hdc) {
  if (bkImage_)
    DrawCaps(bkImage_, hdc, rect_, bkCaps_);
  else if (bkColor_ != kNoColor)
    layer_draw::FillRect(hdc, rect_, bkColor_, 254);
}

void CLayerProgress::Draw(HDC hdc) {
  if (!bkOverBar_) DrawBackground(hdc);
  if (range_ != 0) {
    const std::uint64_t p = std::min(pos_, range_);
    if (p != 0) {
      const double ratio = std::max(static_cast<double>(p) / static_cast<double>(range_), 0.01);
      RECT bar{rect_.left + barInsets_.left, rect_.top + barInsets_.top, rect_.right - barInsets_.right,
               rect_.bottom - barInsets_.bottom};
      const bool vertical = orientation_ >= 2;
      const int extent = vertical ? bar.bottom - bar.top : bar.right - bar.left;
      const int length = std::max(0, static_cast<int>(extent * ratio));
      switch (orientation_) {
        case 0: bar.right = bar.left + length; break;
        case 1: bar.left = bar.right - length; break;
        case 2: bar.bottom = bar.top + length; break;
        default: bar.top = bar.bottom - length; break;
      }
      if (!barImage_) {
        if (barColor_ != kNoColor) layer_draw::FillRect(hdc, bar, barColor_, 254);
      } else if (barTiled_) {
        if (vertical)
          layer_draw::DrawTilesVertical(barImage_, hdc, bar, tileGap_);
        else
          layer_draw::DrawTilesHorizontal(barImage_, hdc, bar, tileGap_);
      } else {
        DrawCaps(barImage_, hdc, bar, barCaps_);
      }
      if (showText_ && font_) {
        const double percent = static_cast<double>(p) / static_cast<double>(range_) * 100.0;
        if (auto text = text::TryFormat(textFormatString_, percent))
          layer_draw::DrawText(hdc, *text, TextRect(), font_, textColor_, textFormat_, 254);
      }
    }
  }
  if (bkOverBar_) DrawBackground(hdc);
}

void InstallProgressBar::Draw(HDC hdc) {
  CLayerProgress::Draw(hdc);
  if (pos_ == 0 || range_ == 0) return;
  const float ratio = static_cast<float>(pos_) / static_cast<float>(range_);
  const int width = rect_.right - rect_.left;
  const int fill = static_cast<int>(static_cast<float>(width) * ratio);
  if (fill <= 0) return;
  gp::Graphics g(hdc);
  g.SetSmoothingMode(gp::SmoothingModeHighQuality);
  gp::LinearGradientBrush brush(gp::PointF{static_cast<float>(rect_.left), static_cast<float>(rect_.top)},
                                gp::PointF{static_cast<float>(rect_.right), static_cast<float>(rect_.bottom)},
                                0xFFCC0000, 0xFFF24A4A);
  brush.SetWrapMode(gp::WrapModeTile);
  const float l = static_cast<float>(rect_.left), t = static_cast<float>(rect_.top);
  const float r = l + static_cast<float>(fill), b = static_cast<float>(rect_.bottom);
  gp::GraphicsPath path;
  path.AddArc(l, t, 6, 6, 180, 90);
  path.AddArc(r - 6, t, 6, 6, 270, 90);
  path.AddArc(r - 6, b - 6, 6, 6, 0, 90);
  path.AddArc(l, b - 6, 6, 6, 90, 90);
  path.CloseFigure();
  g.FillPath(&brush, &path);
}
