#pragma once
// What the rest of the backend (device contexts, the display) uses of the drawing backend.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdiplus.h"

namespace win::backend {

// A 32-bit premultiplied BGRA pixel surface owned by someone else (a DIB section, a window's
// back buffer). scan0 is the top row; a negative stride means the rows go upwards in memory
// (a bottom-up DIB, scan0 then being its last row in memory).
struct DrawSurface {
  BYTE* scan0 = nullptr;
  INT width = 0;
  INT height = 0;
  INT stride = 0;
  // Where drawing coordinate (0, 0) lands on the surface (a device context's viewport origin).
  INT originX = 0;
  INT originY = 0;
  // Drawing is limited to this rectangle of the surface (surface pixels) when set.
  std::optional<gdiplus::Rect> clip;
  // Held by the graphics for as long as it draws, so that the pixels outlive it.
  std::shared_ptr<void> keepAlive;
};

// A graphics drawing onto the surface, as GdipCreateFromHDC gives one over a device context.
gdiplus::GpStatus CreateGraphicsForSurface(const DrawSurface& surface, gdiplus::GpGraphics** graphics);

// Writes 32-bit premultiplied pixels as a PNG file (straight alpha in the file).
bool WritePngFile(const DrawSurface& surface, const std::filesystem::path& file);
bool WritePngFile(gdiplus::GpBitmap* bitmap, const std::filesystem::path& file);

// The font family names GDI and GDI+ enumerate: every family name fontconfig knows (in every
// language it has), then the machine's FontSubstitutes names whose target is one of them.
// Each name once, compared without regard to case.
std::vector<std::u16string> InstalledFontFamilyNames();

}  // namespace win::backend
