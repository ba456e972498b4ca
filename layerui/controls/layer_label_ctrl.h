#pragma once
// A text, optionally outlined; mouse-transparent unless made clickable.
#include "layerui/layer_control_base.h"

class CLayerLabelCtrl : public CLayerControlBase {
 public:
  CLayerLabelCtrl();
  ~CLayerLabelCtrl() override = default;

  void Draw(win::HDC hdc) override;
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  void SetOutlineColor(win::COLORREF color) { outlineColor_ = color; }
  // The text's size (+1 each way) laid out in the control's width and height, 0 meaning unlimited.
  win::SIZE MeasureText(win::BOOL unlimitedWidth, win::BOOL unlimitedHeight);

 private:
  win::COLORREF outlineColor_ = kNoColor;
};
