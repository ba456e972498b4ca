#include <cmath>
#include <vector>

#include "res/skin/art.h"

namespace skin {
namespace {

struct Scene {
  Rgb top, mid, bottom;
  Rgb farHills, nearHills;
  Rgb glowA, glowB;
  double glowAlpha;
};

const Scene kTwilight{palette::kSkyTop, palette::kSkyMid, palette::kGround, Hex(0x4A4B93),
                      Hex(0x1B2046),    palette::kViolet, palette::kTeal,   0.30};
const Scene kDawn{Hex(0x33275C), Hex(0x5B3467), Hex(0x2A1C3F), Hex(0x6A3A66),
                  Hex(0x2E1F45), Hex(0xFF9A6B), Hex(0xC86BD8), 0.34};

void ThreeStopGradient(cairo_t* cr, double y0, double y1, double midAt, Rgb a, Rgb b, Rgb c) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(p, midAt, b.r, b.g, b.b);
  cairo_pattern_add_color_stop_rgb(p, 1, c.r, c.g, c.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A range of soft hills across [x0, x1], crests around y, filled down to bottom.
void Hills(cairo_t* cr, double x0, double x1, double y, double bottom, double height, int crests, Random& rnd,
           Rgb colour, double alpha) {
  std::vector<double> xs, ys;
  const double step = (x1 - x0) / crests;
  for (int i = 0; i <= crests; ++i) {
    xs.push_back(x0 + i * step + (i > 0 && i < crests ? (rnd.Next() - 0.5) * step * 0.4 : 0));
    ys.push_back(y - rnd.Next() * height);
  }
  cairo_move_to(cr, x0, bottom);
  cairo_line_to(cr, xs[0], ys[0]);
  for (size_t i = 1; i < xs.size(); ++i) {
    const double mx = (xs[i - 1] + xs[i]) / 2;
    cairo_curve_to(cr, mx, ys[i - 1], mx, ys[i], xs[i], ys[i]);
  }
  cairo_line_to(cr, x1, bottom);
  cairo_close_path(cr);
  VerticalGradient(cr, y - height, bottom, colour, Mix(colour, Hex(0x0B0F22), 0.35), alpha);
  cairo_fill(cr);
}

void Stars(cairo_t* cr, double x, double y, double w, double h, int count, Random& rnd) {
  for (int i = 0; i < count; ++i) {
    const double sx = x + rnd.Next() * w;
    const double sy = y + rnd.Next() * rnd.Next() * h;  // denser towards the top
    const double r = 0.5 + rnd.Next() * 0.9;
    const double a = 0.25 + rnd.Next() * 0.55;
    Glow(cr, sx, sy, r * 3.5, palette::kWhite, a * 0.35);
    SetColor(cr, palette::kWhite, a);
    cairo_arc(cr, sx, sy, r * 0.7, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// The panel's sky, glows, stars and hills; horizon is where the hills rise.
void DrawScene(cairo_t* cr, double x, double y, double w, double h, double radius, double horizon, const Scene& s,
               std::uint32_t seed) {
  Random rnd(seed);
  cairo_save(cr);
  RoundedRect(cr, x, y, w, h, radius);
  cairo_clip(cr);
  ThreeStopGradient(cr, y, y + h, (horizon - y) / h, s.top, s.mid, s.bottom);
  cairo_paint(cr);
  Glow(cr, x + w * 0.5, horizon - h * 0.12, w * 0.42, s.glowA, s.glowAlpha);
  Glow(cr, x + w * 0.82, y + h * 0.1, w * 0.34, s.glowB, s.glowAlpha * 0.55);
  Stars(cr, x, y, w, horizon - y, static_cast<int>(w * (horizon - y) / 1800), rnd);
  Hills(cr, x - 10, x + w + 10, horizon - h * 0.02, y + h, h * 0.13, 6, rnd, s.farHills, 0.75);
  Hills(cr, x - 10, x + w + 10, horizon + h * 0.03, y + h, h * 0.09, 5, rnd, Mix(s.farHills, s.nearHills, 0.5), 0.9);
  Hills(cr, x - 10, x + w + 10, horizon + h * 0.08, y + h, h * 0.05, 4, rnd, s.nearHills, 1.0);
  // The ground under the controls stays flat and dark, so white captions read well on it.
  cairo_pattern_t* ground = cairo_pattern_create_linear(0, horizon + h * 0.1, 0, y + h);
  cairo_pattern_add_color_stop_rgba(ground, 0, s.bottom.r, s.bottom.g, s.bottom.b, 0);
  cairo_pattern_add_color_stop_rgba(ground, 0.25, s.bottom.r, s.bottom.g, s.bottom.b, 0.9);
  cairo_pattern_add_color_stop_rgba(ground, 1, s.bottom.r * 0.7, s.bottom.g * 0.7, s.bottom.b * 0.7, 1);
  cairo_set_source(cr, ground);
  cairo_rectangle(cr, x, horizon + h * 0.1, w, y + h - horizon);
  cairo_fill(cr);
  cairo_pattern_destroy(ground);
  cairo_restore(cr);

  // A faint light rim along the top edge of the panel.
  cairo_save(cr);
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, radius - 0.5);
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.22);
  cairo_pattern_add_color_stop_rgba(rim, 0.3, 1, 1, 1, 0.04);
  cairo_pattern_add_color_stop_rgba(rim, 1, 1, 1, 1, 0.02);
  cairo_set_source(cr, rim);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);
  cairo_restore(cr);
}

void Brand(cairo_t* cr, double x, double y) {
  DrawLogo(cr, x + 9, y + 9, 18, 1.0);
  Text(cr, "Orvy 动态壁纸", x + 26, y, 13, false, palette::kWhite, 0.88);
}

void Divider(cairo_t* cr, double x0, double x1, double y) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x0, y, x1 - x0, 1);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

}  // namespace

void PaintMainBackground(Canvas& c) {
  cairo_t* cr = c.cr();
  // The panel leaves a margin on every side for its shadow; outside it the window is transparent.
  const double x = 16, y = 14, w = c.width() - 32, h = c.height() - 30, r = 14;
  SoftShadow(cr, x, y, w, h, r, 14, 0.55);
  DrawScene(cr, x, y, w, h, r, 262, kTwilight, 305);
  Brand(cr, 40, 33);
  Divider(cr, 40, c.width() - 40, 414);
}

void PaintTopBackground(Canvas& c) {
  DrawScene(c.cr(), 0, 0, c.width(), c.height(), 10, 246, kTwilight, 300);
  Brand(c.cr(), 22, 18);
}

void PaintTopBackgroundDawn(Canvas& c) {
  DrawScene(c.cr(), 0, 0, c.width(), c.height(), 10, 240, kDawn, 306);
  Brand(c.cr(), 22, 18);
}

void PaintMessageBackground(Canvas& c) {
  cairo_t* cr = c.cr();
  const double w = c.width(), h = c.height();
  cairo_save(cr);
  RoundedRect(cr, 0, 0, w, h, 6);
  cairo_clip(cr);
  VerticalGradient(cr, 0, h, palette::kSkyTop, palette::kGround);
  cairo_paint(cr);
  Glow(cr, 60, 40, 170, palette::kViolet, 0.22);
  Glow(cr, w - 30, h, 150, palette::kTeal, 0.10);
  // The notice sign left of the text.
  const double cx = 58, cy = 64, radius = 21;
  Glow(cr, cx, cy, radius * 2.2, palette::kCoral, 0.22);
  cairo_pattern_t* p = cairo_pattern_create_linear(cx - radius, cy - radius, cx + radius, cy + radius);
  cairo_pattern_add_color_stop_rgb(p, 0, palette::kCoralLight.r, palette::kCoralLight.g, palette::kCoralLight.b);
  cairo_pattern_add_color_stop_rgb(p, 1, palette::kCoralDark.r, palette::kCoralDark.g, palette::kCoralDark.b);
  cairo_set_source(cr, p);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  SetColor(cr, palette::kWhite);
  RoundedRect(cr, cx - 2, cy - 12, 4, 15, 2);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy + 8.5, 2.4, 0, 2 * M_PI);
  cairo_fill(cr);
  Divider(cr, 24, w - 24, 110);
  cairo_restore(cr);
  cairo_save(cr);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5.5);
  SetColor(cr, palette::kWhite, 0.10);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace skin
