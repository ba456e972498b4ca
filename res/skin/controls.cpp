#include <cmath>

#include "res/skin/art.h"

namespace skin {
namespace {

enum Frame { kNormal, kHover, kPressed, kDisabled };

// A filled button; the shape is as wide as the control that shows it (frames are cut, not scaled,
// horizontally), and the corners stay small so a strip cut short still reads as a button.
void FilledButton(cairo_t* cr, double w, double h, Rgb base, Frame f) {
  const Rgb top = f == kHover     ? Mix(base, palette::kWhite, 0.14)
                  : f == kPressed ? Mix(base, Hex(0x000000), 0.12)
                                  : Mix(base, palette::kWhite, 0.08);
  const Rgb bottom = f == kHover     ? Mix(base, palette::kWhite, 0.02)
                     : f == kPressed ? Mix(base, Hex(0x000000), 0.22)
                                     : Mix(base, Hex(0x000000), 0.10);
  const double r = h * 0.14;
  RoundedRect(cr, 0, 0, w, h, r);
  VerticalGradient(cr, 0, h, top, bottom);
  cairo_fill(cr);
  if (f != kPressed) {
    // Light along the top edge, as on a softly raised surface.
    cairo_save(cr);
    RoundedRect(cr, 0, 0, w, h, r);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h * 0.5);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, f == kHover ? 0.22 : 0.16);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, h * 0.5);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
  } else {
    cairo_save(cr);
    RoundedRect(cr, 0, 0, w, h, r);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 4);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.22);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, 4);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
  }
}

void OutlinedButton(cairo_t* cr, double w, double h, Frame f) {
  const double fill = f == kHover ? 0.14 : f == kPressed ? 0.04 : 0.08;
  const double line = f == kHover ? 0.50 : f == kPressed ? 0.22 : 0.32;
  const double r = h * 0.14;
  RoundedRect(cr, 0, 0, w, h, r);
  SetColor(cr, palette::kWhite, fill);
  cairo_fill(cr);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r - 0.5);
  SetColor(cr, palette::kWhite, line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The shape spans [left, left + shapeWidth) of each frame.
void ButtonStrip(Canvas& c, double left, double shapeWidth, bool outlined, Rgb base) {
  c.EachFrame(3, [&](int i, double frameWidth) {
    const double w = std::min(shapeWidth, frameWidth - left);
    cairo_translate(c.cr(), left, 0);
    if (outlined) {
      OutlinedButton(c.cr(), w, c.height(), static_cast<Frame>(i));
    } else {
      FilledButton(c.cr(), w, c.height(), base, static_cast<Frame>(i));
    }
  });
}

void TitleGlyph(Canvas& c, bool close) {
  c.EachFrame(3, [&](int i, double w) {
    cairo_t* cr = c.cr();
    const double h = c.height();
    if (i != kNormal) {
      RoundedRect(cr, 0.5, 0, w - 1, h, 4);
      if (close) {
        SetColor(cr, i == kHover ? palette::kCoral : palette::kCoralDark, 0.95);
      } else {
        SetColor(cr, palette::kWhite, i == kHover ? 0.16 : 0.08);
      }
      cairo_fill(cr);
    }
    SetColor(cr, palette::kWhite, i == kNormal ? 0.72 : i == kHover ? 1.0 : 0.85);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double cx = w / 2, cy = h / 2, d = 4;
    if (close) {
      cairo_move_to(cr, cx - d, cy - d);
      cairo_line_to(cr, cx + d, cy + d);
      cairo_move_to(cr, cx + d, cy - d);
      cairo_line_to(cr, cx - d, cy + d);
    } else {
      // Two whole pixel rows, so the bar stays crisp.
      cairo_set_line_width(cr, 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_move_to(cr, std::floor(cx - d - 0.5), std::round(cy));
      cairo_line_to(cr, std::ceil(cx + d + 0.5), std::round(cy));
    }
    cairo_stroke(cr);
  });
}

}  // namespace

void DrawTick(cairo_t* cr, double x, double y, double s, double width, double progress) {
  // Two strokes: down to the corner, then up to the right; progress draws them in order.
  const double ax = x + s * 0.22, ay = y + s * 0.52, bx = x + s * 0.43, by = y + s * 0.72, cx = x + s * 0.79,
               cy = y + s * 0.30;
  const double first = Clamp01(progress / 0.4), second = Clamp01((progress - 0.4) / 0.6);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (first <= 0) return;
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, ax + (bx - ax) * first, ay + (by - ay) * first);
  if (second > 0) cairo_line_to(cr, bx + (cx - bx) * second, by + (cy - by) * second);
  cairo_stroke(cr);
}

void PaintPrimaryButton(Canvas& c) { ButtonStrip(c, 0, c.width() / 3.0 - 1, false, Hex(0xE0463F)); }
void PaintSecondaryButton(Canvas& c) { ButtonStrip(c, 0, c.width() / 3.0 - 1, true, palette::kWhite); }
// Its control is 170 wide, 12 more than a frame, and shows the next frame's first 12 columns: those
// stay empty, which also centres the button in its control.
void PaintFarewellButton(Canvas& c) {
  const double frameWidth = c.width() / 3.0, spill = 170 - frameWidth;
  ButtonStrip(c, spill, frameWidth - spill, false, Hex(0x1E8C86));
}

void PaintCheckBox(Canvas& c) {
  c.EachFrame(8, [&](int i, double w) {
    cairo_t* cr = c.cr();
    const Frame f = static_cast<Frame>(i % 4);
    const bool checked = i >= 4;
    const double s = w, inset = 1.5;
    if (checked) {
      const Rgb fill = f == kHover ? palette::kCoralLight : f == kPressed ? palette::kCoralDark : palette::kCoral;
      RoundedRect(cr, inset - 0.5, inset - 0.5, s - 2 * inset + 1, s - 2 * inset + 1, 3.5);
      if (f == kDisabled) {
        SetColor(cr, palette::kWhite, 0.22);
      } else {
        SetColor(cr, fill);
      }
      cairo_fill(cr);
      SetColor(cr, palette::kWhite, f == kDisabled ? 0.55 : 1.0);
      DrawTick(cr, 0, 0, s, 1.8, 1.0);
    } else {
      const double fill = f == kHover ? 0.14 : f == kPressed ? 0.24 : f == kDisabled ? 0.0 : 0.06;
      const double line = f == kHover ? 0.95 : f == kPressed ? 0.85 : f == kDisabled ? 0.25 : 0.65;
      RoundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, 3);
      SetColor(cr, palette::kWhite, fill);
      cairo_fill_preserve(cr);
      SetColor(cr, palette::kWhite, line);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  });
}

void PaintProgressTrack(Canvas& c) {
  RoundedRect(c.cr(), 0, 0, c.width(), c.height(), c.height() / 2.0);
  SetColor(c.cr(), palette::kWhite, 0.16);
  cairo_fill(c.cr());
}

void PaintCloseGlyph(Canvas& c) { TitleGlyph(c, true); }
void PaintMinimizeGlyph(Canvas& c) { TitleGlyph(c, false); }

}  // namespace skin
