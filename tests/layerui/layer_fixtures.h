#pragma once
// What the toolkit tests share: a machine with the drawing system started, a 32-bit surface to
// draw controls on, strips of solid frames made as PNG bytes, and a host window that records
// what the controls ask of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "layerui/image.h"
#include "layerui/layer_window.h"
#include "platform/gdiplus.h"
#include "tests/support/temp_machine.h"

namespace layer_test {

// Premultiplied BGRA as the surfaces hold it.
inline std::uint32_t Argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}
inline int Alpha(std::uint32_t p) { return p >> 24; }
inline int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(std::uint32_t p) { return p & 0xFF; }
// Colours within `tolerance` per channel.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3);

// PNG bytes of a strip of solid frames (straight ARGB colours, one per frame). With `corner`
// above 0 each frame's four corners are cut round with that radius (transparent outside).
std::vector<unsigned char> StripPng(int frameWidth, int height, const std::vector<std::uint32_t>& colours,
                                    int corner = 0);
std::unique_ptr<CImage> StripImage(int frameWidth, int height, const std::vector<std::uint32_t>& colours,
                                   int corner = 0);

// A top-down view of a bottom-up 32-bit DIB section selected into a memory DC.
class Surface {
 public:
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  win::HDC dc() const { return dc_; }
  std::uint32_t At(int x, int y) const { return bits_[(height_ - 1 - y) * width_ + x]; }
  // Pixels of the box (left, top, right, bottom exclusive) that satisfy `pred`.
  template <typename Pred>
  int Count(const win::RECT& box, Pred pred) const {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
  // The leftmost and rightmost columns in row y whose alpha is at least `minAlpha` (-1 when none).
  std::pair<int, int> Span(int y, int minAlpha = 128) const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  win::HDC dc_ = nullptr;
  win::HBITMAP bitmap_ = nullptr;
  win::HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

// Records every request; PostMsg and InvalidateLayer do not reach any real window.
class FakeLayerWindow : public ILayerWindow {
 public:
  struct Posted {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  ~FakeLayerWindow() { Clear(); }
  int IsShowOutline() override { return outline; }
  void SetShowOutline(int show) override { outline = show; }
  win::HWND GetHwnd() override { return nullptr; }
  void UpdateToolTip(win::BOOL show, const std::u16string& text) override {
    toolTips.push_back(show ? text : u"<off>");
  }
  win::BOOL StartTimer(win::UINT id, win::UINT elapse) override {
    timers.insert(id);
    lastElapse = elapse;
    return TRUE;
  }
  win::BOOL StopTimer(win::UINT id) override { return timers.erase(id) ? TRUE : FALSE; }
  win::BOOL PostMsg(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    posted.push_back({msg, wParam, lParam});
    return TRUE;
  }
  win::LRESULT SendMsg(win::UINT, win::WPARAM, win::LPARAM) override { return 0; }
  void InvalidateLayer(win::RECT* rect, win::BOOL) override {
    invalidated.push_back(rect ? *rect : win::RECT{-1, -1, -1, -1});
    delete rect;
  }
  int Clicks(win::UINT id) const;
  void Clear() {
    posted.clear();
    invalidated.clear();
    toolTips.clear();
  }

  int outline = 0;
  std::set<win::UINT> timers;
  win::UINT lastElapse = 0;
  std::vector<Posted> posted;
  std::vector<win::RECT> invalidated;
  std::vector<std::u16string> toolTips;
};

// A fresh machine and a started drawing system for each test.
class LayerTest : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
  win::gdiplus::GdiplusSession gdiplus_;
  // A font that exists on every test machine.
  win::gdiplus::Font font_{u"DejaVu Sans", 14, win::gdiplus::FontStyleRegular, win::gdiplus::UnitPixel};
};

}  // namespace layer_test
