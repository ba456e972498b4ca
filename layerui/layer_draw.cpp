#include "layerui/layer_draw.h"

#include <algorithm>

#include "layerui/image.h"

using namespace win;
namespace gp = win::gdiplus;

namespace layer_draw {
namespace {

bool g_antialiasText = false;

gp::ARGB ToArgb(COLORREF color, BYTE alpha) {
  return gp::MakeARGB(alpha, static_cast<BYTE>(color & 0xFF), static_cast<BYTE>((color >> 8) & 0xFF),
                      static_cast<BYTE>((color >> 16) & 0xFF));
}

gp::RectF ToRectF(const RECT& r) {
  return gp::RectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
                   static_cast<float>(r.bottom - r.top)};
}

// Source (sx, sy, w, h) drawn 1:1 at (x, y).
void Blit(const CImage* image, HDC hdc, int x, int y, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  image->DrawImageRect(hdc, RECT{x, y, x + w, y + h}, RECT{sx, sy, sx + w, sy + h});
}

void Scaled(const CImage* image, HDC hdc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  image->DrawImageRect(hdc, RECT{dx, dy, dx + dw, dy + dh}, RECT{sx, sy, sx + sw, sy + sh});
}

bool Usable(const CImage* image, HDC hdc) { return hdc && image && image->IsValid(); }

}  // namespace

void SetAntialiasText(bool on) { g_antialiasText = on; }
bool AntialiasText() { return g_antialiasText; }

void ApplyFormat(gp::StringFormat& format, DWORD bits) {
  format.SetLineAlignment((bits & 0x1)   ? gp::StringAlignmentCenter
                          : (bits & 0x2) ? gp::StringAlignmentFar
                                         : gp::StringAlignmentNear);
  format.SetAlignment((bits & 0x10)   ? gp::StringAlignmentCenter
                      : (bits & 0x20) ? gp::StringAlignmentFar
                                      : gp::StringAlignmentNear);
  if (bits & 0x100)
    format.SetTrimming(gp::StringTrimmingEllipsisCharacter);
  else if (bits & 0x200)
    format.SetTrimming(gp::StringTrimmingEllipsisWord);
  if (bits & 0x1000) format.SetFormatFlags(gp::StringFormatFlagsNoWrap);
  if (bits & 0x400) format.SetFormatFlags(gp::StringFormatFlagsNoClip);
}

void FillRect(HDC hdc, const RECT& rect, COLORREF color, BYTE alpha) {
  if (!hdc) return;
  gp::Graphics g(hdc);
  gp::SolidBrush brush(ToArgb(color, alpha));
  g.FillRectangle(&brush, ToRectF(rect));
}

void DrawText(HDC hdc, const std::u16string& text, const RECT& rect, const gp::Font* font, COLORREF color, DWORD format,
              BYTE alpha) {
  if (!hdc || !font || !font->IsAvailable() || text.empty()) return;
  gp::Graphics g(hdc);
  gp::SolidBrush brush(ToArgb(color, alpha));
  gp::StringFormat sf;
  ApplyFormat(sf, format);
  if (g_antialiasText) g.SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
  g.DrawString(text.c_str(), -1, font, ToRectF(rect), &sf, &brush);
}

void DrawOutlinedText(HDC hdc, const std::u16string& text, const RECT& rect, const gp::Font* font, COLORREF color,
                      COLORREF outlineColor, DWORD format, BYTE alpha) {
  if (outlineColor != static_cast<COLORREF>(-1)) {
    static constexpr POINT kShifts[] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const POINT& d : kShifts) {
      RECT r = rect;
      OffsetRect(&r, d.x, d.y);
      DrawText(hdc, text, r, font, outlineColor, format, alpha);
    }
  }
  DrawText(hdc, text, rect, font, color, format, alpha);
}

void DrawHorizontalCaps(const CImage* image, HDC hdc, const RECT& rect, int left, int rightStart) {
  if (!Usable(image, hdc)) return;
  const int W = image->GetWidth(), H = image->GetHeight();
  const int rightWidth = W - rightStart;
  Blit(image, hdc, rect.left, rect.top, 0, 0, left, H);
  const int middle = rightStart - left;
  if (middle > 0) {
    const int end = rect.right - rightWidth;
    for (int x = rect.left + left; x < end; x += middle)
      Blit(image, hdc, x, rect.top, left, 0, std::min(middle, end - x), H);
  }
  const int x = rect.left + std::max<int>(rect.right - rect.left - rightWidth, left);
  Blit(image, hdc, x, rect.top, rightStart, 0, rightWidth, H);
}

void DrawVerticalCaps(const CImage* image, HDC hdc, const RECT& rect, int top, int bottomStart) {
  if (!Usable(image, hdc)) return;
  const int W = image->GetWidth(), H = image->GetHeight();
  const int bottomHeight = H - bottomStart;
  Blit(image, hdc, rect.left, rect.top, 0, 0, W, top);
  const int middle = bottomStart - top;
  if (middle > 0) {
    const int end = rect.top + (rect.bottom - rect.top) - bottomHeight;
    for (int y = rect.top + top; y < end; y += middle)
      Blit(image, hdc, rect.left, y, 0, top, W, std::min(middle, end - y));
  }
  const int y = rect.top + std::max<int>(rect.bottom - rect.top - bottomHeight, top);
  Blit(image, hdc, rect.left, y, 0, bottomStart, W, bottomHeight);
}

void DrawNineGrid(const CImage* image, HDC hdc, const RECT& rect, const RECT& c) {
  if (!Usable(image, hdc)) return;
  const int W = image->GetWidth(), H = image->GetHeight();
  const int l = c.left, t = c.top, r = c.right, b = c.bottom, m = W - r, n = H - b;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  Scaled(image, hdc, 0, 0, l, t, rect.left, rect.top, l, t);
  Scaled(image, hdc, r, 0, m, t, rect.right - m, rect.top, m, t);
  Scaled(image, hdc, l, 0, r - l, t, rect.left + l, rect.top, width - m - l, t);
  Scaled(image, hdc, 0, t, l, b - t, rect.left, rect.top + t, l, height - t - n);
  Scaled(image, hdc, r, t, m, b - t, rect.right - m, rect.top + t, m, height - t - n);
  Scaled(image, hdc, 0, b, l, n, rect.left, rect.bottom - n, l, n);
  Scaled(image, hdc, r, b, m, n, rect.right - m, rect.bottom - n, m, n);
  Scaled(image, hdc, l, b, r - l, n, rect.left + l, rect.bottom - n, width - m - l, n);
  Scaled(image, hdc, l, t, r - l, b - t, rect.left + l, rect.top + t, width - m - l, height - n - t);
}

void DrawTilesHorizontal(const CImage* image, HDC hdc, const RECT& rect, int gap) {
  if (!Usable(image, hdc)) return;
  const int W = image->GetWidth(), H = image->GetHeight();
  if (W + gap <= 0) return;
  for (int x = rect.left; x <= rect.right; x += W + gap) Blit(image, hdc, x, rect.top, 0, 0, W, H);
}

void DrawTilesVertical(const CImage* image, HDC hdc, const RECT& rect, int gap) {
  if (!Usable(image, hdc)) return;
  const int W = image->GetWidth(), H = image->GetHeight();
  if (H + gap <= 0) return;
  for (int y = rect.bottom - H; y >= rect.top; y -= H + gap) Blit(image, hdc, rect.left, y, 0, 0, W, H);
}

}  // namespace layer_draw
