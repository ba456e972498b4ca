#include "layerui/layer_control_base.h"

#include "layerui/layer_draw.h"
#include "layerui/layer_window.h"

using namespace win;

CLayerControlBase::CLayerControlBase(int type) : type_(type) {}

void CLayerControlBase::Release() { delete this; }

void CLayerControlBase::SetVisible(BOOL visible, BOOL redraw) {
  if (!visible_ == !visible) return;
  visible_ = visible;
  if (redraw) Invalidate(nullptr);
}

void CLayerControlBase::SetEnabled(BOOL enabled, BOOL redraw) {
  if (!enabled_ == !enabled) return;
  enabled_ = enabled;
  if (redraw) Invalidate(nullptr);
}

void CLayerControlBase::GetWindowRect(RECT* rect) { RectToWindow(rect, &rect_); }

void CLayerControlBase::SetRect(const RECT* rect, BOOL redraw) {
  if (!rect || EqualRect(rect, &rect_)) return;
  RECT oldWindow;
  GetWindowRect(&oldWindow);
  rect_ = *rect;
  OnMove(rect_.left, rect_.top, rect_.right, rect_.bottom);
  if (!redraw || !owner_) return;
  RECT newWindow;
  GetWindowRect(&newWindow);
  RECT both;
  UnionRect(&both, &oldWindow, &newWindow);
  owner_->InvalidateLayer(new RECT(both), FALSE);
}

void CLayerControlBase::SetBounds(int x, int y, int w, int h, BOOL redraw) {
  const RECT r{x, y, x + w, y + h};
  SetRect(&r, redraw);
}

void CLayerControlBase::SetText(const std::u16string& text, BOOL redraw) {
  if (text == text_) return;
  text_ = text;
  if (redraw) Invalidate(nullptr);
}

void CLayerControlBase::SetTextColor(COLORREF color, BOOL redraw) {
  if (color == textColor_) return;
  textColor_ = color;
  if (redraw) Invalidate(nullptr);
}

void CLayerControlBase::SetShadowColor(COLORREF color, BOOL redraw) {
  if (color == shadowColor_) return;
  shadowColor_ = color;
  if (redraw) Invalidate(nullptr);
}

BOOL CLayerControlBase::HitTest(int x, int y) {
  RECT r;
  GetWindowRect(&r);
  return PtInRect(&r, POINT{x, y});
}

void CLayerControlBase::Invalidate(const RECT* rect) {
  if (!owner_) return;
  RECT window;
  RectToWindow(&window, rect ? rect : &rect_);
  owner_->InvalidateLayer(new RECT(window), FALSE);
}

void CLayerControlBase::MoveTo(int x, int y, BOOL redraw) {
  RECT r = rect_;
  OffsetRect(&r, x - rect_.left, y - rect_.top);
  SetRect(&r, redraw);
}

void CLayerControlBase::Offset(int dx, int dy, BOOL redraw) {
  RECT r = rect_;
  OffsetRect(&r, dx, dy);
  SetRect(&r, redraw);
}

void CLayerControlBase::Resize(int w, int h, BOOL redraw) {
  RECT r = rect_;
  if (w != -1) r.right = r.left + w;
  if (h != -1) r.bottom = r.top + h;
  SetRect(&r, redraw);
}

void CLayerControlBase::SetClickable(BOOL clickable) {
  clickable_ = clickable;
  mouseTransparent_ = !clickable;
}

namespace {
POINT ParentOrigin(ILayerControl* parent) {
  POINT origin;
  if (!parent) return origin;
  RECT r;
  parent->GetWindowRect(&r);
  return {r.left, r.top};
}
}  // namespace

void CLayerControlBase::RectToWindow(RECT* out, const RECT* in) {
  const POINT o = ParentOrigin(parent_);
  *out = *in;
  OffsetRect(out, o.x, o.y);
}

void CLayerControlBase::PointToWindow(POINT* out, const POINT* in) {
  const POINT o = ParentOrigin(parent_);
  *out = {in->x + o.x, in->y + o.y};
}

void CLayerControlBase::RectFromWindow(RECT* out, const RECT* in) {
  const POINT o = ParentOrigin(parent_);
  *out = *in;
  OffsetRect(out, -o.x, -o.y);
}

void CLayerControlBase::PointFromWindow(POINT* out, const POINT* in) {
  const POINT o = ParentOrigin(parent_);
  *out = {in->x - o.x, in->y - o.y};
}

void CLayerControlBase::OnLButtonDblClk(WPARAM keys, int x, int y, BOOL* handled) {
  OnLButtonDown(keys, x, y, handled);
}

BOOL CLayerControlBase::Create(HWND host, ILayerWindow* owner, UINT id, int x, int y, int w, int h, DWORD style) {
  return Create(host, owner, id, RECT{x, y, x + w, y + h}, style);
}

BOOL CLayerControlBase::Create(HWND host, ILayerWindow* owner, UINT id, const RECT& rect, DWORD style) {
  host_ = host;
  owner_ = owner;
  id_ = id;
  style_ = style;
  rect_ = rect;
  OnCreate(host);
  SetRect(&rect, FALSE);
  return TRUE;
}

BOOL CLayerControlBase::StartTimer(UINT id, UINT elapse) {
  timerId_ = static_cast<int>(id);
  return owner_ ? owner_->StartTimer(id, elapse) : FALSE;
}

BOOL CLayerControlBase::StopTimer(UINT id) {
  timerId_ = -1;
  return owner_ ? owner_->StopTimer(id) : FALSE;
}

int CLayerControlBase::StateIndex() const {
  if (!enabled_) return 3;
  if (pressed_) return 2;
  if (hover_) return 1;
  return 0;
}

RECT CLayerControlBase::TextRect() const {
  return RECT{rect_.left + textInsets_.left, rect_.top + textInsets_.top, rect_.right - textInsets_.right,
              rect_.bottom - textInsets_.bottom};
}

void CLayerControlBase::DrawShadowedText(HDC hdc, const RECT& rect, COLORREF color) const {
  if (shadowColor_ != kNoColor) {
    RECT shadow = rect;
    OffsetRect(&shadow, 0, 1);
    layer_draw::DrawText(hdc, text_, shadow, font_, shadowColor_, textFormat_, 254);
  }
  layer_draw::DrawText(hdc, text_, rect, font_, color, textFormat_, 254);
}

BOOL CLayerControlBase::PostClick() { return owner_ ? owner_->PostMsg(WM_COMMAND, id_, 0) : FALSE; }
