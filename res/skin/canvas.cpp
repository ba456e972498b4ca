#include "res/skin/canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace skin {

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

bool Canvas::WritePng(const std::filesystem::path& file) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Canvas::EachFrame(int frames, const std::function<void(int, double)>& draw) {
  const double frameWidth = static_cast<double>(width_) / frames;
  for (int i = 0; i < frames; ++i) {
    cairo_save(cr_);
    cairo_rectangle(cr_, i * frameWidth, 0, frameWidth, height_);
    cairo_clip(cr_);
    cairo_translate(cr_, i * frameWidth, 0);
    draw(i, frameWidth);
    cairo_restore(cr_);
  }
}

void SetColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void Glow(cairo_t* cr, double cx, double cy, double radius, Rgb c, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 0.45, c.r, c.g, c.b, alpha * 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double spread, double alpha) {
  // Nested rings of falling opacity approximate a blurred edge without a blur filter.
  const int steps = static_cast<int>(spread);
  for (int i = steps; i >= 1; --i) {
    const double t = static_cast<double>(i) / steps;
    const double a = alpha * (1 - t) * (1 - t) / steps * 3;
    cairo_set_source_rgba(cr, 0.02, 0.03, 0.08, a);
    RoundedRect(cr, x - i, y - i + spread * 0.25, w + 2 * i, h + 2 * i, r + i);
    cairo_fill(cr);
  }
}

void Text(cairo_t* cr, const std::string& utf8, double x, double y, double sizePx, bool bold, Rgb c, double alpha) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Zen Hei, DejaVu Sans, Sans");
  pango_font_description_set_absolute_size(font, sizePx * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  SetColor(cr, c, alpha);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

double Random::Next() {
  state_ = state_ * 1664525u + 1013904223u;
  return (state_ >> 8) / static_cast<double>(1u << 24);
}

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double Ease(double t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

}  // namespace skin
