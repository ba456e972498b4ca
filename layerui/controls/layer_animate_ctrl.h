#pragma once
// A frame animation on the window's timer (the control id is the timer id), with an optional
// still picture shown while stopped.
#include "layerui/layer_control_base.h"

class CImage;

class CLayerAnimateCtrl : public CLayerControlBase {
 public:
  CLayerAnimateCtrl();
  ~CLayerAnimateCtrl() override = default;

  void OnTimer(win::UINT id) override;
  void Draw(win::HDC hdc) override;
  void OnLButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) override {}
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  // The interval is kept within 20..30000 ms.
  void SetFrames(CImage* strip, win::UINT interval, win::BOOL loop);
  void SetStillImage(CImage* still) { still_ = still; }
  void SetReverse(win::BOOL reverse) { reverse_ = reverse; }
  void Play();
  void Stop();
  win::BOOL IsPlaying() const { return playing_; }
  int GetCurrentFrame() const { return current_; }
  win::UINT GetInterval() const { return interval_; }

 private:
  CImage* strip_ = nullptr;
  CImage* still_ = nullptr;
  int frameCount_ = 0;
  win::UINT interval_ = 100;
  win::BOOL loop_ = 1;
  int current_ = 0;
  win::BOOL playing_ = 0;
  win::BOOL reverse_ = 0;
};
