#pragma once
// The common state and behaviour of every control of the tree.
#include <string>

#include "layerui/layer_control.h"
#include "platform/gdiplus.h"

class ILayerWindow;

class CLayerControlBase : public ILayerControl {
 public:
  explicit CLayerControlBase(int type);
  virtual ~CLayerControlBase() = default;
  CLayerControlBase(const CLayerControlBase&) = delete;
  CLayerControlBase& operator=(const CLayerControlBase&) = delete;

  void Release() override;
  win::UINT GetID() override { return id_; }
  void SetID(win::UINT id) override { id_ = id; }
  int GetPage() override { return page_; }
  void SetPage(int page, win::BOOL redraw) override { page_ = page; }
  int GetTimerID() override { return timerId_; }
  int GetType() override { return type_; }
  win::BOOL IsVisible() override { return visible_; }
  void SetVisible(win::BOOL visible, win::BOOL redraw) override;
  win::BOOL IsEnabled() override { return enabled_; }
  void SetEnabled(win::BOOL enabled, win::BOOL redraw) override;
  void GetWindowRect(win::RECT* rect) override;
  void GetRect(win::RECT* rect) override { *rect = rect_; }
  void GetPos(win::POINT* pos) override { *pos = {rect_.left, rect_.top}; }
  void SetRect(const win::RECT* rect, win::BOOL redraw) override;
  void SetBounds(int x, int y, int w, int h, win::BOOL redraw) override;
  win::BOOL IsToolTipOn() override { return toolTipOn_; }
  void SetToolTipOn(win::BOOL on) override { toolTipOn_ = on; }
  const std::u16string& GetToolTipText() override { return toolTipText_; }
  void SetToolTipText(const std::u16string& text) override { toolTipText_ = text; }
  const std::u16string& GetText() override { return text_; }
  void SetText(const std::u16string& text, win::BOOL redraw) override;
  win::COLORREF GetTextColor() override { return textColor_; }
  void SetTextColor(win::COLORREF color, win::BOOL redraw) override;
  win::HCURSOR GetCursor() override { return cursor_; }
  void SetCursor(win::HCURSOR cursor) override { cursor_ = cursor; }
  ILayerControl* GetParent() override { return parent_; }
  void SetParent(ILayerControl* parent) override { parent_ = parent; }
  win::BOOL HitTest(int x, int y) override;
  void Invalidate(const win::RECT* rect) override;
  void MoveTo(int x, int y, win::BOOL redraw) override;
  void Offset(int dx, int dy, win::BOOL redraw) override;
  void Resize(int w, int h, win::BOOL redraw) override;
  win::BOOL IsMouseTransparent() override { return mouseTransparent_; }
  void SetMouseTransparent(win::BOOL transparent) override { mouseTransparent_ = transparent; }
  win::BOOL IsClickable() override { return clickable_; }
  void SetClickable(win::BOOL clickable) override;
  void RectToWindow(win::RECT* out, const win::RECT* in) override;
  void PointToWindow(win::POINT* out, const win::POINT* in) override;
  void RectFromWindow(win::RECT* out, const win::RECT* in) override;
  void PointFromWindow(win::POINT* out, const win::POINT* in) override;
  void OnCreate(win::HWND host) override {}
  void OnDestroy() override {}
  void OnMove(int left, int top, int right, int bottom) override {}
  void OnTimer(win::UINT id) override {}
  void Draw(win::HDC hdc) override {}
  void OnSetCursor(win::HWND hwnd, win::UINT hitTest, win::UINT mouseMsg, win::BOOL* handled) override {}
  void OnMouseMove(win::WPARAM keys, int x, int y) override {}
  void OnMouseEnter(win::WPARAM keys, int x, int y) override {}
  void OnMouseLeave() override {}
  void OnLButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) override {}
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override {}
  void OnLButtonDblClk(win::WPARAM keys, int x, int y, win::BOOL* handled) override;
  void OnRButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) override {}
  void OnRButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override {}

  win::BOOL Create(win::HWND host, ILayerWindow* owner, win::UINT id, int x, int y, int w, int h, win::DWORD style);
  win::BOOL Create(win::HWND host, ILayerWindow* owner, win::UINT id, const win::RECT& rect, win::DWORD style);

  void SetFont(win::gdiplus::Font* font) { font_ = font; }
  win::gdiplus::Font* GetFont() const { return font_; }
  void SetShadowColor(win::COLORREF color, win::BOOL redraw);
  win::COLORREF GetShadowColor() const { return shadowColor_; }
  void SetTextFormat(win::DWORD format) { textFormat_ = format; }
  win::DWORD GetTextFormat() const { return textFormat_; }
  void SetTextInsets(const win::RECT& insets) { textInsets_ = insets; }
  void SetUserValue(int value) { userValue_ = value; }
  int GetUserValue() const { return userValue_; }
  ILayerWindow* GetOwner() const { return owner_; }
  win::HWND GetHostWindow() const { return host_; }
  win::BOOL IsHover() const { return hover_; }
  win::BOOL IsPressed() const { return pressed_; }

  win::BOOL StartTimer(win::UINT id, win::UINT elapse);
  win::BOOL StopTimer(win::UINT id);

 protected:
  // Normal 0, hover 1, pressed 2, disabled 3.
  int StateIndex() const;
  // The control rectangle shrunk by the text insets.
  win::RECT TextRect() const;
  // Shadow (one pixel lower) and then the text, as labels, images and buttons draw it.
  void DrawShadowedText(win::HDC hdc, const win::RECT& rect, win::COLORREF color) const;
  win::BOOL PostClick();

  int type_;
  win::UINT id_ = 0;
  int page_ = -1;
  std::u16string toolTipText_;
  win::BOOL toolTipOn_ = 0;
  std::u16string text_;
  win::HWND host_ = nullptr;
  win::RECT rect_;
  win::DWORD style_ = 0;
  win::BOOL visible_ = 1;
  win::BOOL hover_ = 0;
  win::BOOL pressed_ = 0;
  win::BOOL enabled_ = 1;
  win::gdiplus::Font* font_ = nullptr;
  win::COLORREF textColor_ = 0;
  win::COLORREF shadowColor_ = kNoColor;
  win::DWORD textFormat_ = 0x1011;
  win::RECT textInsets_;
  ILayerControl* parent_ = nullptr;
  ILayerWindow* owner_ = nullptr;
  int timerId_ = -1;
  win::BOOL mouseTransparent_ = 1;
  win::BOOL clickable_ = 0;
  win::HCURSOR cursor_ = nullptr;
  int userValue_ = 0;
};
