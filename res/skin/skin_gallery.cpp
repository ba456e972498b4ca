// One sheet with the whole skin, for a reviewer: the windows' pages put together from the pictures
// at the places the windows use, then every picture with each frame of its strip numbered.
//   skin_gallery SKINDIR SHEET.png
// SKINDIR is where skin_art wrote the pictures (the same bytes Uninstall.exe embeds).
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Pictures {
 public:
  explicit Pictures(fs::path dir) : dir_(std::move(dir)) {}
  ~Pictures() {
    for (auto& [id, s] : loaded_) cairo_surface_destroy(s);
  }
  cairo_surface_t* Get(int id) {
    auto it = loaded_.find(id);
    if (it != loaded_.end()) return it->second;
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir_ / (std::to_string(id) + ".png")).c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      s = nullptr;
    }
    return loaded_[id] = s;
  }
  bool Missing() const {
    return std::any_of(loaded_.begin(), loaded_.end(), [](auto& e) { return e.second == nullptr; });
  }

 private:
  fs::path dir_;
  std::map<int, cairo_surface_t*> loaded_;
};

int Width(cairo_surface_t* s) { return s ? cairo_image_surface_get_width(s) : 0; }
int Height(cairo_surface_t* s) { return s ? cairo_image_surface_get_height(s) : 0; }

// Frame `frame` of a strip of `frames` into (x, y, w, h): columns cut at w, height scaled, as the
// controls draw their strips.
void Frame(cairo_t* cr, cairo_surface_t* s, int frames, int frame, double x, double y, double w, double h) {
  if (!s) return;
  const double fw = static_cast<double>(Width(s)) / frames;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1, h / Height(s));
  cairo_set_source_surface(cr, s, -frame * fw, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The progress track: caps of 3 pixels kept, the middle stretched (it is one colour).
void Track(cairo_t* cr, cairo_surface_t* s, double x, double y, double w) {
  if (!s) return;
  const int sw = Width(s), sh = Height(s);
  Frame(cr, s, 1, 0, x, y, 3, sh);
  cairo_save(cr);
  cairo_rectangle(cr, x + 3, y, w - 6, sh);
  cairo_clip(cr);
  cairo_translate(cr, x + 3, y);
  cairo_scale(cr, (w - 6) / (sw - 6), 1);
  cairo_set_source_surface(cr, s, -3, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_rectangle(cr, x + w - 3, y, 3, sh);
  cairo_clip(cr);
  cairo_set_source_surface(cr, s, x + w - sw, y);
  cairo_paint(cr);
  cairo_restore(cr);
}

enum Align { kLeft, kCentre };

void Text(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double px, Align align,
          double r = 1, double g = 1, double b = 1) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Microsoft YaHei, WenQuanYi Zen Hei, Sans");
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int tw, th;
  pango_layout_get_pixel_size(layout, &tw, &th);
  cairo_set_source_rgba(cr, r, g, b, 254 / 255.0);
  cairo_move_to(cr, align == kCentre ? x + (w - tw) / 2 : x, y + (h - th) / 2);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

void Caption(cairo_t* cr, const std::string& text, double x, double y) {
  Text(cr, text, x, y, 0, 18, 13, kLeft, 0.85, 0.87, 0.92);
}

void Checker(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  for (int yy = 0; yy * 8 < h; ++yy) {
    for (int xx = 0; xx * 8 < w; ++xx) {
      const double v = (xx + yy) % 2 ? 0.42 : 0.36;
      cairo_set_source_rgb(cr, v, v, v + 0.02);
      cairo_rectangle(cr, x + xx * 8, y + yy * 8, 8, 8);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

// The red gradient bar the main window draws over the track.
void GradientBar(cairo_t* cr, double x, double y, double w, double h, double ratio) {
  const double fill = std::floor(w * ratio);
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0xCC / 255.0, 0, 0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0xF2 / 255.0, 0x4A / 255.0, 0x4A / 255.0);
  cairo_set_source(cr, p);
  const double r = 3;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + fill - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + fill - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void TitleButtons(cairo_t* cr, Pictures& pics, double ox, double oy, int closeFrame) {
  Frame(cr, pics.Get(301), 3, closeFrame, ox + 378, oy + 36, 21, 18);
  Frame(cr, pics.Get(302), 3, 0, ox + 338, oy + 36, 21, 18);
}

void StartPage(cairo_t* cr, Pictures& pics, double ox, double oy) {
  Frame(cr, pics.Get(305), 1, 0, ox, oy, 450, 491);
  Frame(cr, pics.Get(268), 1, 0, ox + 166, oy + 141, 110, 110);
  Frame(cr, pics.Get(237), 3, 1, ox + 141, oy + 333, 157, 45);  // hovered
  Text(cr, "立即卸载", ox + 141, oy + 333, 157, 45, 22, kCentre);
  cairo_surface_t* box = pics.Get(262);
  Frame(cr, box, 8, 4, ox + 47, oy + 433, 16, 16);
  Text(cr, "保留壁纸数据", ox + 47 + 16 + 5, oy + 433, 100, 16, 12, kLeft);
  TitleButtons(cr, pics, ox, oy, 0);
}

void UninstallingPage(cairo_t* cr, Pictures& pics, double ox, double oy) {
  Frame(cr, pics.Get(305), 1, 0, ox, oy, 450, 491);
  Frame(cr, pics.Get(263), 50, 12, ox + 144, oy + 120, 154, 154);
  Track(cr, pics.Get(247), ox + 50, oy + 358, 308);
  GradientBar(cr, ox + 50, oy + 358, 308, 6, 0.62);
  Text(cr, "62%", ox + 370, oy + 351, 50, 22, 14, kLeft);
  Text(cr, "正在卸载.. ", ox + 50, oy + 379, 250, 20, 14, kLeft);
  TitleButtons(cr, pics, ox, oy, 1);  // the close button hovered
}

void FinishedPage(cairo_t* cr, Pictures& pics, double ox, double oy) {
  Frame(cr, pics.Get(305), 1, 0, ox, oy, 450, 491);
  Frame(cr, pics.Get(266), 1, 0, ox + 172, oy + 130, 110, 110);
  Text(cr, "期待下次再会~", ox + 177, oy + 301, 150, 22, 16, kLeft);
  Frame(cr, pics.Get(237), 3, 0, ox + 151, oy + 354, 157, 45);
  Text(cr, "卸载完成", ox + 151, oy + 354, 157, 45, 22, kCentre);
  TitleButtons(cr, pics, ox, oy, 0);
}

void MessageBox(cairo_t* cr, Pictures& pics, double ox, double oy) {
  Frame(cr, pics.Get(244), 1, 0, ox, oy, 381, 183);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Microsoft YaHei, WenQuanYi Zen Hei, Sans");
  pango_font_description_set_absolute_size(font, 18 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, 254 * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, "卸载程序已在运行，请先关闭它再试一次。", -1);
  cairo_save(cr);
  cairo_rectangle(cr, ox + 95, oy + 42, 254, 50);
  cairo_clip(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 254 / 255.0);
  cairo_move_to(cr, ox + 95, oy + 42);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  pango_font_description_free(font);
  g_object_unref(layout);
  Frame(cr, pics.Get(241), 3, 0, ox + 38, oy + 126, 118, 33);
  Text(cr, "确定", ox + 38, oy + 126, 118, 33, 14, kCentre, 0xAA / 255.0, 0xAA / 255.0, 0xAA / 255.0);
  Frame(cr, pics.Get(237), 3, 0, ox + 225, oy + 126, 118, 33);
  Text(cr, "取消", ox + 225, oy + 126, 118, 33, 14, kCentre);
}

void FarewellWindow(cairo_t* cr, Pictures& pics, int background, double ox, double oy) {
  Frame(cr, pics.Get(background), 1, 0, ox, oy, 542, 302);
  Text(cr, "卸载完成，期待与您再次相见！", ox, oy + 165, 542, 30, 22, kCentre);
  Frame(cr, pics.Get(304), 3, 0, ox + 186, oy + 219, 170, 44);
  Text(cr, "再见", ox + 186, oy + 219, 170, 44, 17, kCentre);
}

void Invitation(cairo_t* cr, Pictures& pics, double ox, double oy) {
  Frame(cr, pics.Get(300), 1, 0, ox, oy, 542, 302);
  const double gy = oy + 50;
  Frame(cr, pics.Get(252), 1, 0, ox + 22, gy + 45, 60, 60);
  const double grey = 0x66 / 255.0;
  Text(cr, "卸载完成，是否愿意填写卸载问卷，帮助我们改进产品？", ox + 90, gy + 50, 450, 20, 17, kLeft, grey, grey,
       grey);
  Text(cr, "前1000名参与调研的用户，即可分享大额红包！", ox + 90, gy + 76, 441, 20, 17, kLeft, grey, grey, grey);
  Frame(cr, pics.Get(307), 3, 0, ox + 292, gy + 134, 96, 32);
  Text(cr, "不愿意", ox + 292, gy + 134, 96, 32, 12, kCentre);
  Frame(cr, pics.Get(323), 3, 0, ox + 418, gy + 134, 96, 32);
  Text(cr, "好呀好呀", ox + 418, gy + 134, 96, 32, 12, kCentre);
}

struct Strip {
  int id, frames;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: skin_gallery SKINDIR SHEET.png\n";
    return 2;
  }
  Pictures pics(argv[1]);
  const int width = 1640, height = 2330;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.17, 0.18, 0.21);
  cairo_paint(cr);

  double y = 20;
  Caption(cr, "Main window: start page (button hovered), uninstalling (62%, close hovered), finished", 20, y);
  y += 26;
  StartPage(cr, pics, 20, y);
  UninstallingPage(cr, pics, 20 + 470, y);
  FinishedPage(cr, pics, 20 + 940, y);
  y += 491 + 20;
  Caption(cr, "Message box (OK/Cancel); progress window: farewell on 300 and on its alternative 306, invitation", 20,
          y);
  y += 26;
  MessageBox(cr, pics, 20, y);
  FarewellWindow(cr, pics, 300, 420, y);
  FarewellWindow(cr, pics, 306, 982, y);
  Invitation(cr, pics, 20, y + 320);
  y += 320 + 302 + 24;

  Caption(cr, "Every picture, frames numbered (checkered = transparent)", 20, y);
  y += 26;
  const std::vector<Strip> strips = {{237, 3},  {241, 3},  {304, 3}, {307, 3}, {323, 3}, {262, 8}, {301, 3},
                                     {302, 3},  {247, 1},  {252, 1}, {244, 1}, {266, 1}, {268, 1}, {267, 20},
                                     {265, 16}, {263, 50}, {305, 1}, {300, 1}, {306, 1}};
  double x = 20, rowHeight = 0;
  for (const Strip& s : strips) {
    cairo_surface_t* p = pics.Get(s.id);
    if (!p) continue;
    const double fw = static_cast<double>(Width(p)) / s.frames, fh = Height(p);
    // Big pictures are shown at half size, so the sheet stays one screen wide.
    const double scale = fw > 300 || fh > 120 ? 0.5 : 1;
    const int perRow = std::max(1, std::min(s.frames, static_cast<int>((width - 40) / (fw * scale + 6))));
    const int rows = (s.frames + perRow - 1) / perRow;
    const double blockW = perRow * (fw * scale + 6), blockH = rows * (fh * scale + 18) + 20;
    if (x + blockW > width - 20) {
      x = 20;
      y += rowHeight + 8;
      rowHeight = 0;
    }
    Caption(cr, std::to_string(s.id) + "  " + std::to_string(Width(p)) + "×" + std::to_string(Height(p)), x, y);
    for (int f = 0; f < s.frames; ++f) {
      const double fx = x + (f % perRow) * (fw * scale + 6), fy = y + 20 + (f / perRow) * (fh * scale + 18);
      Checker(cr, fx, fy, fw * scale, fh * scale);
      cairo_save(cr);
      cairo_translate(cr, fx, fy);
      cairo_scale(cr, scale, scale);
      Frame(cr, p, s.frames, f, 0, 0, fw, fh);
      cairo_restore(cr);
      if (s.frames > 1) Text(cr, std::to_string(f), fx, fy + fh * scale, 20, 16, 10, kLeft, 0.6, 0.62, 0.7);
    }
    x += blockW + 14;
    rowHeight = std::max(rowHeight, blockH);
  }
  y += rowHeight + 8;
  Caption(cr, "Pictures no window shows", 20, y);
  y += 24;
  x = 20;
  for (int id : {238, 239, 240, 242, 245, 246, 248, 254, 255, 257, 258, 259, 260, 261,
                 264, 308, 309, 310, 311, 312, 313, 314, 315, 316, 319, 320, 321, 322}) {
    cairo_surface_t* p = pics.Get(id);
    Checker(cr, x, y, Width(p), Height(p));
    Frame(cr, p, 1, 0, x, y, Width(p), Height(p));
    Text(cr, std::to_string(id), x, y + Height(p), Width(p), 14, 10, kCentre, 0.6, 0.62, 0.7);
    x += std::max(Width(p), 24) + 30;
  }
  cairo_destroy(cr);
  const bool written = cairo_surface_write_to_png(sheet, argv[2]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  if (pics.Missing()) {
    std::cerr << "skin_gallery: some pictures are missing from " << argv[1] << "\n";
    return 1;
  }
  if (!written) {
    std::cerr << "skin_gallery: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
