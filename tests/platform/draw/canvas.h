#pragma once
// A drawing target over test-owned pixels, with the few pixel questions the tests ask.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdiplus.h"

namespace draw_test {

using namespace win;
using namespace win::gdiplus;

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool Empty() const { return right < left; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height, 0),
        bitmap_(width, height, width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels_.data())),
        graphics_(&bitmap_) {
    EXPECT_EQ(Ok, bitmap_.GetLastStatus());
    EXPECT_EQ(Ok, graphics_.GetLastStatus());
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Graphics& g() { return graphics_; }
  GpGraphics* G() const { return graphics_.Native(); }
  GpBitmap* Bitmap() const { return bitmap_.NativeBitmap(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Premultiplied, as stored: 0xAARRGGBB.
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  static int A(uint32_t p) { return p >> 24; }
  static int R(uint32_t p) { return (p >> 16) & 0xFF; }
  static int G(uint32_t p) { return (p >> 8) & 0xFF; }
  static int B(uint32_t p) { return p & 0xFF; }

  // Bounding box of the pixels whose alpha is above `threshold`.
  Box Ink(int threshold = 0) const {
    Box b{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (A(At(x, y)) > threshold) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    if (b.right < 0) return Box{};
    return b;
  }
  int CountInk(int threshold = 0) const {
    int n = 0;
    for (uint32_t p : pixels_)
      if (A(p) > threshold) ++n;
    return n;
  }
  bool AllZero() const {
    for (uint32_t p : pixels_)
      if (p) return false;
    return true;
  }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
  win::gdiplus::Bitmap bitmap_;
  Graphics graphics_;
};

// Starts the drawing system around each test.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Ok, session_.GetLastStatus()); }
  GdiplusSession session_;
};

}  // namespace draw_test
