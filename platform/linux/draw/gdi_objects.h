#pragma once
// GDI objects of the Linux backend. Bitmaps are 32-bit BGRA (premultiplied where alpha
// matters); a DC draws on the bitmap selected into it. Drawing code of the backend (the
// graphics object) reaches a DC's pixels through GetDcTarget.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi.h"

namespace win::backend {

struct Bitmap {
  int width = 0;
  int height = 0;
  bool bottomUp = false;  // row 0 in memory is the bottom row of the picture
  std::vector<std::uint32_t> storage;
  std::uint32_t* Row(int y) { return storage.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width; }
  const std::uint32_t* Row(int y) const {
    return storage.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width;
  }
  int Stride() const { return width * 4; }
};

// What a DC draws on, for the graphics code. `pixels` is row 0 in memory; with bottomUp the
// picture's top row is the last one in memory. Device point = logical point + origin; drawing
// must stay inside clip (device coordinates), which is never larger than the bitmap.
struct DcTarget {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes, positive
  bool bottomUp = false;
  POINT origin;
  RECT clip;
  std::shared_ptr<Bitmap> bitmap;  // keeps the pixels alive while the caller draws
};
// False for an unknown DC or one without a usable bitmap (a fresh memory DC's 1x1 stock one
// still counts: it is a real 1x1 surface).
bool GetDcTarget(HDC dc, DcTarget* out);

// The bitmap selected into a DC, or null.
std::shared_ptr<Bitmap> DcBitmap(HDC dc);
// A DC that draws on an existing bitmap (a window's surface); freed with DeleteDC/ReleaseDC.
HDC CreateDcOnBitmap(std::shared_ptr<Bitmap> bitmap, bool windowDc);
// Frees a DC made by CreateDcOnBitmap(..., true) (GetDC/BeginPaint); false for other DCs.
bool ReleaseWindowDc(HDC dc);
// The bitmap behind an HBITMAP, or null.
std::shared_ptr<Bitmap> LookupBitmap(HBITMAP handle);
// Axis-aligned region and the rounded rectangle of CreateRoundRectRgn (ellipse 0 = plain).
struct Region {
  RECT rect;
  int ellipseW = 0;
  int ellipseH = 0;
  bool Contains(int x, int y) const;
};
std::optional<Region> LookupRegion(HRGN handle);
// The description behind an HFONT, or nothing.
std::optional<LOGFONTW> LookupFont(HFONT handle);

}  // namespace win::backend
