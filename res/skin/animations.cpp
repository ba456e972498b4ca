#include <cmath>

#include "res/skin/art.h"

namespace skin {
namespace {

void DiagonalGradient(cairo_t* cr, double x, double y, double s, Rgb a, Rgb b, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + s, y + s);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, alpha);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Start animation frame: the logo grows in, its hills rise, the sun comes up, a ring of light fades out.
void DrawLogoFrame(cairo_t* cr, double w, double h, double p) {
  Glow(cr, w / 2, h / 2, w * 0.5, palette::kViolet, 0.35 * Ease(p / 0.6));
  if (p > 0.65) {
    const double t = (p - 0.65) / 0.35;
    cairo_set_line_width(cr, 2);
    SetColor(cr, palette::kWhite, 0.5 * std::sin(M_PI * t));
    cairo_arc(cr, w / 2, h / 2, 36 + 16 * t, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  DrawLogo(cr, w / 2, h / 2, 64, p);
}

// Finished animation frame: a ring closes, fills, and a tick is drawn on it.
void DrawFinishedFrame(cairo_t* cr, double w, double h, double p) {
  const double cx = w / 2, cy = h / 2, r = 34;
  Glow(cr, cx, cy, 54, palette::kMint, 0.35 * Ease(p / 0.7));
  const double ring = Ease(p / 0.5);
  if (ring > 0) {
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, palette::kMint);
    cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * ring);
    cairo_stroke(cr);
  }
  const double fill = Ease((p - 0.3) / 0.4);
  if (fill > 0) {
    DiagonalGradient(cr, cx - r, cy - r, 2 * r, Hex(0x57D9B4), Hex(0x23A58A), fill);
    cairo_arc(cr, cx, cy, r * (0.8 + 0.2 * fill), 0, 2 * M_PI);
    cairo_fill(cr);
  }
  SetColor(cr, palette::kWhite);
  DrawTick(cr, cx - r * 0.62, cy - r * 0.6, r * 1.24, 4.5, Ease((p - 0.45) / 0.55));
}

}  // namespace

void DrawLogo(cairo_t* cr, double cx, double cy, double size, double progress) {
  const double p = Clamp01(progress);
  const double grow = 0.72 + 0.28 * Ease(p / 0.5);
  const double alpha = Ease(p / 0.35);
  if (alpha <= 0) return;
  const double s = size * grow, x = cx - s / 2, y = cy - s / 2, r = s * 0.26;
  cairo_save(cr);
  RoundedRect(cr, x, y, s, s, r);
  DiagonalGradient(cr, x, y, s, palette::kCoralLight, palette::kViolet, alpha);
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  // The sun, then two hills in front of it: a picture in a frame, what the product puts on a desktop.
  const double sun = Ease((p - 0.55) / 0.45);
  if (sun > 0) {
    SetColor(cr, Hex(0xFFE3A3), alpha * sun);
    cairo_arc(cr, x + s * 0.68, y + s * (0.42 - 0.08 * sun), s * 0.11 * (0.6 + 0.4 * sun), 0, 2 * M_PI);
    cairo_fill(cr);
  }
  const double rise = (1 - Ease((p - 0.25) / 0.45)) * s * 0.6;
  SetColor(cr, palette::kWhite, alpha * 0.55);
  cairo_move_to(cr, x, y + s * 0.78 + rise);
  cairo_curve_to(cr, x + s * 0.35, y + s * 0.50 + rise, x + s * 0.55, y + s * 0.62 + rise, x + s, y + s * 0.58 + rise);
  cairo_line_to(cr, x + s, y + s);
  cairo_line_to(cr, x, y + s);
  cairo_close_path(cr);
  cairo_fill(cr);
  SetColor(cr, palette::kWhite, alpha * 0.95);
  cairo_move_to(cr, x, y + s * 0.86 + rise);
  cairo_curve_to(cr, x + s * 0.25, y + s * 0.60 + rise, x + s * 0.45, y + s * 0.66 + rise, x + s * 0.62,
                 y + s * 0.8 + rise);
  cairo_curve_to(cr, x + s * 0.75, y + s * 0.9 + rise, x + s * 0.9, y + s * 0.78 + rise, x + s, y + s * 0.8 + rise);
  cairo_line_to(cr, x + s, y + s);
  cairo_line_to(cr, x, y + s);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

void PaintLogoDrawIn(Canvas& c) {
  const int frames = 20;
  c.EachFrame(frames, [&](int i, double w) { DrawLogoFrame(c.cr(), w, c.height(), i / (frames - 1.0)); });
}

void PaintLogo(Canvas& c) { DrawLogoFrame(c.cr(), c.width(), c.height(), 1.0); }

void PaintUninstalling(Canvas& c) {
  const int frames = 50;
  c.EachFrame(frames, [&](int i, double w) {
    cairo_t* cr = c.cr();
    const double cx = w / 2, cy = c.height() / 2, radius = 60, t = static_cast<double>(i) / frames;
    Glow(cr, cx, cy, 76, palette::kViolet, 0.30);
    cairo_set_line_width(cr, 3);
    SetColor(cr, palette::kWhite, 0.10);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_stroke(cr);
    // A comet runs round the ring once per loop; its tail fades from violet to coral at the head.
    const double head = -M_PI / 2 + 2 * M_PI * t, tail = M_PI * 0.75;
    const int pieces = 32;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < pieces; ++k) {
      const double a0 = head - tail + tail * k / pieces, a1 = head - tail + tail * (k + 1) / pieces;
      const double f = (k + 1.0) / pieces;
      SetColor(cr, Mix(palette::kViolet, palette::kCoral, f), f * f);
      cairo_set_line_width(cr, 1.5 + 2.5 * f);
      cairo_arc(cr, cx, cy, radius, a0, a1 + 0.01);
      cairo_stroke(cr);
    }
    const double hx = cx + radius * std::cos(head), hy = cy + radius * std::sin(head);
    Glow(cr, hx, hy, 11, palette::kCoralLight, 0.8);
    SetColor(cr, palette::kWhite);
    cairo_arc(cr, hx, hy, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
    // Small pieces leave the logo and fade: what is being taken away.
    const int bits = 7;
    const Rgb colours[] = {palette::kWhite, palette::kCoralLight, palette::kTeal};
    for (int k = 0; k < bits; ++k) {
      const double phase = std::fmod(t * 2 + static_cast<double>(k) / bits, 1.0);
      const double dir = 2 * M_PI * (k * 0.381966 + 0.1);
      const double dist = 24 + 26 * Ease(phase);
      const double px = cx + dist * std::cos(dir), py = cy + dist * std::sin(dir) - 6 * phase;
      const double size = 5 * (1 - 0.5 * phase);
      cairo_save(cr);
      cairo_translate(cr, px, py);
      cairo_rotate(cr, dir + phase * 2);
      RoundedRect(cr, -size / 2, -size / 2, size, size, 1.2);
      SetColor(cr, colours[k % 3], 0.85 * std::sin(M_PI * phase));
      cairo_fill(cr);
      cairo_restore(cr);
    }
    DrawLogo(cr, cx, cy + 2 * std::sin(2 * M_PI * t), 52, 1.0);
  });
}

void PaintFinished(Canvas& c) {
  const int frames = 16;
  c.EachFrame(frames, [&](int i, double w) { DrawFinishedFrame(c.cr(), w, c.height(), i / (frames - 1.0)); });
}

void PaintFinishedStill(Canvas& c) { DrawFinishedFrame(c.cr(), c.width(), c.height(), 1.0); }

void PaintQuestionnaire(Canvas& c) {
  cairo_t* cr = c.cr();
  const double s = c.width();
  RoundedRect(cr, 2, 2, s - 4, s - 4, 14);
  DiagonalGradient(cr, 2, 2, s - 4, palette::kTeal, palette::kViolet, 1);
  cairo_fill(cr);
  // A sheet with a clip and ruled lines, the first line ticked.
  RoundedRect(cr, s * 0.28, s * 0.22, s * 0.44, s * 0.58, 3);
  SetColor(cr, palette::kWhite, 0.96);
  cairo_fill(cr);
  RoundedRect(cr, s * 0.40, s * 0.17, s * 0.20, s * 0.10, 2);
  SetColor(cr, Hex(0x5E56C8));
  cairo_fill(cr);
  for (int k = 0; k < 3; ++k) {
    const double y = s * (0.40 + 0.12 * k);
    SetColor(cr, k == 0 ? palette::kMint : Hex(0xB9B4EE));
    cairo_arc(cr, s * 0.37, y, s * 0.028, 0, 2 * M_PI);
    cairo_fill(cr);
    RoundedRect(cr, s * 0.43, y - s * 0.018, s * 0.22, s * 0.036, 1);
    SetColor(cr, Hex(0xB9B4EE));
    cairo_fill(cr);
  }
}

}  // namespace skin
