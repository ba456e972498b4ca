#pragma once
// A picture (a skin image, or a file it loads and owns) in one of six draw modes, with text.
#include <memory>
#include <string>

#include "layerui/layer_control_base.h"

class CImage;

class CLayerImageCtrl : public CLayerControlBase {
 public:
  CLayerImageCtrl();
  ~CLayerImageCtrl() override;

  void Draw(win::HDC hdc) override;
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  void SetImage(CImage* image, win::BOOL redraw);
  CImage* GetImage() const { return image_; }
  void LoadImageFile(const std::u16string& path, win::BOOL force, win::BOOL redraw);
  CImage* GetFileImage() const { return fileImage_; }
  void SetDrawCentered() { mode_ = 0; }
  void SetDrawNineGrid(const win::RECT* centre);
  void SetDrawVerticalCaps(int top, int bottomStart);
  void SetDrawHorizontalCaps(int left, int rightStart);
  void SetDrawFrame(int frame);
  void SetDrawStretched() { mode_ = 5; }
  int GetDrawMode() const { return mode_; }

 private:
  int mode_ = 0;
  win::RECT nineGrid_;
  int hCaps_[2] = {0, 0};
  int vCaps_[2] = {0, 0};
  CImage* image_ = nullptr;
  CImage* fileImage_ = nullptr;
  std::u16string filePath_;
  int frame_ = -1;
};
