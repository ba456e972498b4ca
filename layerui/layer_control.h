#pragma once
// A window-less element of a layered window's control tree. Coordinates are those of the parent
// group unless a name says "Window" (the host window's client coordinates).
#include <string>

#include "platform/window.h"

class ILayerWindow;

inline constexpr int kLayerTypeRootView = 1;
inline constexpr int kLayerTypeButton = 2;
inline constexpr int kLayerTypeImage = 3;
inline constexpr int kLayerTypeLabel = 4;
inline constexpr int kLayerTypeProgress = 7;
inline constexpr int kLayerTypeGroup = 11;
inline constexpr int kLayerTypeAnimate = 12;
inline constexpr int kLayerTypeCheckbox = 18;

inline constexpr win::COLORREF kNoColor = static_cast<win::COLORREF>(-1);

class ILayerControl {
 public:
  virtual void Release() = 0;
  virtual win::UINT GetID() = 0;
  virtual void SetID(win::UINT id) = 0;
  virtual int GetPage() = 0;
  virtual void SetPage(int page, win::BOOL redraw) = 0;
  virtual int GetTimerID() = 0;
  virtual int GetType() = 0;
  virtual win::BOOL IsVisible() = 0;
  virtual void SetVisible(win::BOOL visible, win::BOOL redraw) = 0;
  virtual win::BOOL IsEnabled() = 0;
  virtual void SetEnabled(win::BOOL enabled, win::BOOL redraw) = 0;
  virtual void GetWindowRect(win::RECT* rect) = 0;
  virtual void GetRect(win::RECT* rect) = 0;
  virtual void GetPos(win::POINT* pos) = 0;
  virtual void SetRect(const win::RECT* rect, win::BOOL redraw) = 0;
  virtual void SetBounds(int x, int y, int w, int h, win::BOOL redraw) = 0;
  virtual win::BOOL IsToolTipOn() = 0;
  virtual void SetToolTipOn(win::BOOL on) = 0;
  virtual const std::u16string& GetToolTipText() = 0;
  virtual void SetToolTipText(const std::u16string& text) = 0;
  virtual const std::u16string& GetText() = 0;
  virtual void SetText(const std::u16string& text, win::BOOL redraw) = 0;
  virtual win::COLORREF GetTextColor() = 0;
  virtual void SetTextColor(win::COLORREF color, win::BOOL redraw) = 0;
  virtual win::HCURSOR GetCursor() = 0;
  virtual void SetCursor(win::HCURSOR cursor) = 0;
  virtual ILayerControl* GetParent() = 0;
  virtual void SetParent(ILayerControl* parent) = 0;
  virtual win::BOOL HitTest(int x, int y) = 0;
  virtual void Invalidate(const win::RECT* rect) = 0;
  virtual void MoveTo(int x, int y, win::BOOL redraw) = 0;
  virtual void Offset(int dx, int dy, win::BOOL redraw) = 0;
  virtual void Resize(int w, int h, win::BOOL redraw) = 0;
  virtual win::BOOL IsMouseTransparent() = 0;
  virtual void SetMouseTransparent(win::BOOL transparent) = 0;
  virtual win::BOOL IsClickable() = 0;
  virtual void SetClickable(win::BOOL clickable) = 0;
  virtual void RectToWindow(win::RECT* out, const win::RECT* in) = 0;
  virtual void PointToWindow(win::POINT* out, const win::POINT* in) = 0;
  virtual void RectFromWindow(win::RECT* out, const win::RECT* in) = 0;
  virtual void PointFromWindow(win::POINT* out, const win::POINT* in) = 0;
  virtual void OnCreate(win::HWND host) = 0;
  virtual void OnDestroy() = 0;
  virtual void OnMove(int left, int top, int right, int bottom) = 0;
  virtual void OnTimer(win::UINT id) = 0;
  virtual void Draw(win::HDC hdc) = 0;
  virtual void OnSetCursor(win::HWND hwnd, win::UINT hitTest, win::UINT mouseMsg, win::BOOL* handled) = 0;
  virtual void OnMouseMove(win::WPARAM keys, int x, int y) = 0;
  virtual void OnMouseEnter(win::WPARAM keys, int x, int y) = 0;
  virtual void OnMouseLeave() = 0;
  virtual void OnLButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) = 0;
  virtual void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) = 0;
  virtual void OnLButtonDblClk(win::WPARAM keys, int x, int y, win::BOOL* handled) = 0;
  virtual void OnRButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) = 0;
  virtual void OnRButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) = 0;

 protected:
  ~ILayerControl() = default;
};
