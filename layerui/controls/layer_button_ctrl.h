#pragma once
// A push button drawn from a strip of state frames (normal, hover, pressed, disabled) or from
// per-state colours; it reports a click on every button-up after a press on it.
#include "layerui/layer_control_base.h"

class CImage;

class CLayerButtonCtrl : public CLayerControlBase {
 public:
  CLayerButtonCtrl();
  ~CLayerButtonCtrl() override = default;

  void Draw(win::HDC hdc) override;
  void OnMouseMove(win::WPARAM keys, int x, int y) override;
  void OnMouseEnter(win::WPARAM keys, int x, int y) override;
  void OnMouseLeave() override;
  void OnLButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) override;
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  void SetImage(CImage* image) { image_ = image; }
  CImage* GetImage() const { return image_; }
  void SetBkColors(win::COLORREF normal, win::COLORREF hover, win::COLORREF pressed, win::COLORREF disabled);
  void SetStateTextColors(win::COLORREF normal, win::COLORREF hover, win::COLORREF pressed, win::COLORREF disabled);

 protected:
  explicit CLayerButtonCtrl(int type);
  void SetHover(bool hover);
  // Clears the pressed flag; true when it was set.
  bool Unpress();

  CImage* image_ = nullptr;
  win::BOOL stateTextColorsOn_ = 0;
  win::COLORREF textColors_[4] = {kNoColor, kNoColor, kNoColor, kNoColor};
  win::COLORREF bkColors_[4] = {kNoColor, kNoColor, kNoColor, kNoColor};
};
