#include <cmath>

#include "res/skin/art.h"

namespace skin {

// A small soft tile in one of the skin's colours, with a dot pattern that differs from id to id,
// so two of them are never mistaken for one another in the gallery.
void PaintPlaceholder(Canvas& c, int id) {
  cairo_t* cr = c.cr();
  const Rgb tints[] = {palette::kViolet, palette::kTeal, palette::kCoral, palette::kMint, Hex(0x6A8CFF)};
  const Rgb tint = tints[id % 5];
  const double s = c.width();
  RoundedRect(cr, 1, 1, s - 2, s - 2, s * 0.22);
  VerticalGradient(cr, 0, s, Mix(tint, palette::kWhite, 0.15), Mix(tint, palette::kSkyMid, 0.45), 0.9);
  cairo_fill(cr);
  for (int bit = 0; bit < 9; ++bit) {
    const double x = s * (0.3 + 0.2 * (bit % 3)), y = s * (0.3 + 0.2 * (bit / 3));
    SetColor(cr, palette::kWhite, (id >> (bit % 8)) & 1 ? 0.85 : 0.22);
    cairo_arc(cr, x, y, s * 0.06, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

}  // namespace skin
