#pragma once
// A check box: an 8-frame strip (unchecked normal/hover/pressed/disabled, then the same checked)
// with its text to the right.
#include "layerui/controls/layer_button_ctrl.h"

class CLayerCheckboxCtrl : public CLayerButtonCtrl {
 public:
  CLayerCheckboxCtrl();
  ~CLayerCheckboxCtrl() override = default;

  void Draw(win::HDC hdc) override;
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  void SetCheck(win::BOOL checked, win::BOOL redraw);
  win::BOOL GetCheck() const { return checked_; }
  void SetAutoCheck(win::BOOL on) { autoCheck_ = on; }
  win::BOOL GetAutoCheck() const { return autoCheck_; }

 private:
  win::BOOL checked_ = 0;
  win::BOOL autoCheck_ = 1;
};
