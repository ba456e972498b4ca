#pragma once
// Drawing helpers of the skin generator: one cairo image surface per picture, the palette, and
// the few shapes every picture is made of.
#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace skin {

struct Rgb {
  double r, g, b;
};
constexpr Rgb Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
Rgb Mix(Rgb a, Rgb b, double t);

// The skin's colours: a twilight sky with a coral accent (the progress gradient is red).
namespace palette {
inline constexpr Rgb kSkyTop = Hex(0x2E3A72);
inline constexpr Rgb kSkyMid = Hex(0x222B58);
inline constexpr Rgb kGround = Hex(0x151B3A);
inline constexpr Rgb kViolet = Hex(0x8A7CFF);
inline constexpr Rgb kTeal = Hex(0x3CC8C0);
inline constexpr Rgb kCoral = Hex(0xEF5350);
inline constexpr Rgb kCoralLight = Hex(0xF57A6E);
inline constexpr Rgb kCoralDark = Hex(0xC83A35);
inline constexpr Rgb kMint = Hex(0x3FC9A4);
inline constexpr Rgb kWhite = Hex(0xFFFFFF);
}  // namespace palette

// A premultiplied ARGB picture being drawn; written out as PNG.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool WritePng(const std::filesystem::path& file) const;

  // Draws frame i of n into its slot of a horizontal strip, with the origin at the slot's corner.
  void EachFrame(int frames, const std::function<void(int frame, double frameWidth)>& draw);

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A vertical gradient source from y0 to y1.
void VerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);
// A soft round glow: colour at the centre fading to nothing at the radius.
void Glow(cairo_t* cr, double cx, double cy, double radius, Rgb c, double alpha);
// A soft shadow around a rounded rectangle, spread pixels wide.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double spread, double alpha);
// Text in one line, its left baseline-independent top corner at (x, y); sizes in pixels.
void Text(cairo_t* cr, const std::string& utf8, double x, double y, double sizePx, bool bold, Rgb c, double alpha);
// Deterministic pseudo-random numbers in [0, 1), so every build draws the same stars.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  double Next();

 private:
  std::uint32_t state_;
};
double Ease(double t);  // smooth start and end, 0..1 -> 0..1
double Clamp01(double t);

}  // namespace skin
