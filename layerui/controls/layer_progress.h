#pragma once
// A progress bar: background (image with caps, or colour), a bar cut to position / range along
// its orientation (image with caps or tiles, or colour), and an optional percentage text.
#include <cstdint>
#include <string>

#include "layerui/layer_control_base.h"

class CImage;

class CLayerProgress : public CLayerControlBase {
 public:
  CLayerProgress();
  ~CLayerProgress() override = default;

  void Draw(win::HDC hdc) override;
  virtual void SetPos(std::uint64_t pos, win::BOOL redraw);

  // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top.
  void SetOrientation(int orientation) { orientation_ = orientation; }
  void SetBkColor(win::COLORREF color, win::BOOL redraw);
  void SetBkImage(CImage* image, int cap1, int cap2);
  void SetBarColor(win::COLORREF color, win::BOOL redraw);
  void SetBarImage(CImage* image, int cap1, int cap2);
  void SetBarInsets(const win::RECT& insets) { barInsets_ = insets; }
  void SetBarTiles(CImage* image, int gap);
  void SetRange(std::uint64_t range, win::BOOL redraw);
  void SetBackgroundOverBar(win::BOOL on) { bkOverBar_ = on; }
  void SetShowText(win::BOOL on) { showText_ = on; }
  void SetTextFormatString(const std::u16string& format) { textFormatString_ = format; }
  std::uint64_t GetPos() const { return pos_; }
  std::uint64_t GetRange() const { return range_; }

 protected:
  explicit CLayerProgress(int type);
  void DrawBackground(win::HDC hdc);
  void DrawCaps(CImage* image, win::HDC hdc, const win::RECT& rect, const int caps[2]);

  int orientation_ = 0;
  CImage* bkImage_ = nullptr;
  int bkCaps_[2] = {0, 0};
  win::COLORREF bkColor_ = kNoColor;
  CImage* barImage_ = nullptr;
  int barCaps_[2] = {0, 0};
  win::COLORREF barColor_ = kNoColor;
  win::RECT barInsets_;
  win::BOOL barTiled_ = 0;
  int tileGap_ = 0;
  std::uint64_t range_ = 100;
  std::uint64_t pos_ = 0;
  win::BOOL bkOverBar_ = 0;
  win::BOOL showText_ = 0;
  std::u16string textFormatString_ = u"%.1f%%";
};

// The main window's bar: the progress drawing, then a rounded red gradient fill.
class InstallProgressBar : public CLayerProgress {
 public:
  InstallProgressBar() = default;
  ~InstallProgressBar() override = default;
  void Draw(win::HDC hdc) override;
};
