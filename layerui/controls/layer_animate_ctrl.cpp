#include "layerui/controls/layer_animate_ctrl.h"

#include <algorithm>

#include "layerui/image.h"
#include "layerui/layer_window.h"

using namespace win;

CLayerAnimateCtrl::CLayerAnimateCtrl() : CLayerControlBase(kLayerTypeAnimate) {}

void CLayerAnimateCtrl::SetFrames(CImage* strip, UINT interval, BOOL loop) {
  strip_ = strip;
  frameCount_ = strip ? strip->GetFrameCount() : 0;
  interval_ = std::clamp<UINT>(interval, 20, 30000);
  loop_ = loop;
}

void CLayerAnimateCtrl::Play() {
  if (playing_) return;
  current_ = 0;
  playing_ = 1;
  StartTimer(id_, interval_);
  Invalidate(nullptr);
}

void CLayerAnimateCtrl::Stop() {
  if (!playing_) return;
  current_ = 0;
  playing_ = 0;
  StopTimer(id_);
  Invalidate(nullptr);
}

void CLayerAnimateCtrl::OnTimer(UINT) {
  if (!playing_) return;
  if (current_ + 1 < frameCount_) {
    ++current_;
  } else if (loop_) {
    current_ = 0;
  } else {
    Stop();
    if (owner_) owner_->PostMsg(WM_LAYER_ANIMATION_END, id_, 0);
  }
  if (visible_) Invalidate(nullptr);
}

void CLayerAnimateCtrl::Draw(HDC hdc) {
  const int shown = reverse_ ? frameCount_ - current_ - 1 : current_;
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  if (!playing_ && still_) {
    still_->DrawFrame(hdc, rect_.left, rect_.top, w, h, 0);
  } else if (strip_) {
    strip_->DrawFrame(hdc, rect_.left, rect_.top, w, h, shown);
  }
}

void CLayerAnimateCtrl::OnLButtonUp(WPARAM, int, int, BOOL*) { PostClick(); }
