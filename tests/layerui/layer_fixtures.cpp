#include "tests/layerui/layer_fixtures.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>

namespace layer_test {

using namespace win;

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

namespace {
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}
}  // namespace

std::vector<unsigned char> StripPng(int frameWidth, int height, const std::vector<std::uint32_t>& colours, int corner) {
  const int frames = static_cast<int>(colours.size());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameWidth * frames, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (int i = 0; i < frames; ++i) {
    const std::uint32_t c = colours[i];
    cairo_set_source_rgba(cr, Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0, Alpha(c) / 255.0);
    if (corner > 0)
      RoundedRect(cr, i * frameWidth, 0, frameWidth, height, corner);
    else
      cairo_rectangle(cr, i * frameWidth, 0, frameWidth, height);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(s, &Append, &png);
  cairo_surface_destroy(s);
  return png;
}

std::unique_ptr<CImage> StripImage(int frameWidth, int height, const std::vector<std::uint32_t>& colours, int corner) {
  const auto png = StripPng(frameWidth, height, colours, corner);
  auto image = std::make_unique<CImage>();
  image->SetFrameCount(static_cast<int>(colours.size()));
  EXPECT_TRUE(image->LoadFromMemory(png.data(), static_cast<UINT>(png.size())));
  return image;
}

Surface::Surface(int width, int height) : width_(width), height_(height) {
  BITMAPINFO bi;
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* p = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  bits_ = static_cast<std::uint32_t*>(p);
  dc_ = CreateCompatibleDC(nullptr);
  old_ = SelectObject(dc_, bitmap_);
}

Surface::~Surface() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

std::pair<int, int> Surface::Span(int y, int minAlpha) const {
  int first = -1, last = -1;
  for (int x = 0; x < width_; ++x)
    if (Alpha(At(x, y)) >= minAlpha) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

int FakeLayerWindow::Clicks(UINT id) const {
  int n = 0;
  for (const Posted& p : posted) n += p.msg == WM_COMMAND && p.wParam == id && p.lParam == 0;
  return n;
}

}  // namespace layer_test
