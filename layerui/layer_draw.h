#pragma once
// The drawing functions every control uses. Each makes its own graphics over the DC for the
// call; colours are COLORREF with the alpha given separately (fills and text use 254).
#include <string>

#include "platform/gdiplus.h"

class CImage;

namespace layer_draw {

// The process-wide antialiased-text switch, set by the window around its painting.
void SetAntialiasText(bool on);
bool AntialiasText();

// Format bits: 0x1 / 0x2 vertical centre / bottom, 0x10 / 0x20 horizontal centre / right,
// 0x100 / 0x200 ellipsis by character / word, 0x1000 one line, 0x400 no clip (replaces one line).
void ApplyFormat(win::gdiplus::StringFormat& format, win::DWORD bits);

void FillRect(win::HDC hdc, const win::RECT& rect, win::COLORREF color, win::BYTE alpha);
void DrawText(win::HDC hdc, const std::u16string& text, const win::RECT& rect, const win::gdiplus::Font* font,
              win::COLORREF color, win::DWORD format, win::BYTE alpha);
// The text in outlineColor one pixel left, up, right and down, then in color.
void DrawOutlinedText(win::HDC hdc, const std::u16string& text, const win::RECT& rect, const win::gdiplus::Font* font,
                      win::COLORREF color, win::COLORREF outlineColor, win::DWORD format, win::BYTE alpha);

// Fixed ends, tiled middle (pixels 1:1), along x or y.
void DrawHorizontalCaps(const CImage* image, win::HDC hdc, const win::RECT& rect, int left, int rightStart);
void DrawVerticalCaps(const CImage* image, win::HDC hdc, const win::RECT& rect, int top, int bottomStart);
// Nine parts scaled around the centre rectangle (image pixels).
void DrawNineGrid(const CImage* image, win::HDC hdc, const win::RECT& rect, const win::RECT& centre);
// The whole image repeated 1:1, `gap` pixels apart: left to right, or bottom to top.
void DrawTilesHorizontal(const CImage* image, win::HDC hdc, const win::RECT& rect, int gap);
void DrawTilesVertical(const CImage* image, win::HDC hdc, const win::RECT& rect, int gap);

}  // namespace layer_draw
