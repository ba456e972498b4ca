#pragma once
// The layered window as its controls see it, and the window's private messages.
#include <string>

#include "platform/window.h"

inline constexpr win::UINT WM_LAYER_UPDATE = 0x3400;         // lParam: heap RECT (window-owned) or 0
inline constexpr win::UINT WM_LAYER_DRAG = 0x3401;           // wParam: 0 left, 1 right button
inline constexpr win::UINT WM_LAYER_ANIMATION_END = 0x3402;  // wParam: control id

class ILayerWindow {
 public:
  virtual int IsShowOutline() = 0;
  virtual void SetShowOutline(int show) = 0;
  virtual win::HWND GetHwnd() = 0;
  virtual void UpdateToolTip(win::BOOL show, const std::u16string& text) = 0;
  virtual win::BOOL StartTimer(win::UINT id, win::UINT elapse) = 0;
  virtual win::BOOL StopTimer(win::UINT id) = 0;
  virtual win::BOOL PostMsg(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) = 0;
  virtual win::LRESULT SendMsg(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) = 0;
  // Takes ownership of `rect` (allocated with new), null for the whole client.
  virtual void InvalidateLayer(win::RECT* rect, win::BOOL redrawBackground) = 0;

 protected:
  ~ILayerWindow() = default;
};

// How one wizard window drives another.
class IBaseWnd {
 public:
  virtual void ShowWnd() = 0;
  virtual void HideWnd() = 0;
  virtual void SetOwnerWnd(win::HWND owner) = 0;
  virtual void SetPeerWnd(win::HWND peer) = 0;
  virtual void DestroyWnd() = 0;

 protected:
  ~IBaseWnd() = default;
};
