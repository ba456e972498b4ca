#pragma once
// The drawing objects behind the GDI+ handles, over cairo and pango. Backend-internal.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdiplus.h"

namespace win::backend::draw {

using namespace win::gdiplus;

bool Started();

// Pixels are a cairo image surface (ARGB32 premultiplied, or RGB24 for opaque pictures).
// A flipped bitmap keeps its rows bottom-up in memory: image row y is surface row height-1-y.
class BitmapObject final : public GpBitmap {
 public:
  BitmapObject(cairo_surface_t* surface, bool flipped) : surface_(surface), flipped_(flipped) {}
  ~BitmapObject() override { cairo_surface_destroy(surface_); }
  BitmapObject(const BitmapObject&) = delete;
  BitmapObject& operator=(const BitmapObject&) = delete;

  cairo_surface_t* Surface() const { return surface_; }
  bool Flipped() const { return flipped_; }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }

 private:
  cairo_surface_t* surface_;
  bool flipped_;
};

BitmapObject* AsBitmap(GpImage* image);

class GraphicsObject final : public GpGraphics {
 public:
  // flip: surface pixels counted from the top to cairo's memory rows; base: drawing coordinates
  // to cairo's (the flip and the origin); deviceClip in surface pixels.
  GraphicsObject(cairo_surface_t* target, const cairo_matrix_t& flip, const cairo_matrix_t& base,
                 std::optional<Rect> deviceClip);
  ~GraphicsObject() override;
  GraphicsObject(const GraphicsObject&) = delete;
  GraphicsObject& operator=(const GraphicsObject&) = delete;

  cairo_t* Cairo() const { return cr_; }
  // Created on first use; carries the font options of the text rendering hint.
  PangoContext* Pango();

  void SetUserClip(std::optional<RectF> clip);
  // Whatever owns the pixels when they are not the bitmap's own.
  std::shared_ptr<void> keepAlive;
  const std::optional<RectF>& UserClip() const { return userClip_; }

  SmoothingMode smoothing = SmoothingModeDefault;
  TextRenderingHint textHint = TextRenderingHintSystemDefault;
  InterpolationMode interpolation = InterpolationModeDefault;

 private:
  void ApplyClip();
  cairo_t* cr_;
  cairo_matrix_t flip_;
  cairo_matrix_t base_;
  std::optional<Rect> deviceClip_;
  std::optional<RectF> userClip_;
  PangoContext* pango_ = nullptr;
  TextRenderingHint pangoHint_ = TextRenderingHintSystemDefault;
  bool pangoHintSet_ = false;
};

class SolidBrushObject final : public GpSolidFill {
 public:
  explicit SolidBrushObject(ARGB c) : color(c) {}
  ARGB color;
};

class LineBrushObject final : public GpLineGradient {
 public:
  PointF p1, p2;
  ARGB color1 = 0, color2 = 0;
  WrapMode wrap = WrapModeTile;
};

// Makes the brush the source of cr; false for an unknown brush.
bool SetSourceBrush(cairo_t* cr, const GpBrush* brush);

class PathObject final : public GpPath {
 public:
  static constexpr BYTE kStart = 0, kLine = 1, kBezier = 3, kClose = 0x80;
  FillMode fillMode = FillModeAlternate;
  std::vector<PointF> points;
  std::vector<BYTE> types;
  bool figureOpen = false;
};

class FontFamilyObject final : public GpFontFamily {
 public:
  FontFamilyObject(std::u16string n, std::string pf, bool owned)
      : name(std::move(n)), pangoFamily(std::move(pf)), ownedByCaller(owned) {}
  std::u16string name;      // as the program names it
  std::string pangoFamily;  // the fontconfig family that draws it
  bool ownedByCaller;       // false for the families of the installed collection
};

class FontObject final : public GpFont {
 public:
  FontObject(std::u16string familyName, std::string pangoFamily, REAL emSize, Unit unit, INT style, double pixels);
  ~FontObject() override { pango_font_description_free(desc_); }
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;

  const std::u16string familyName;
  const std::string pangoFamily;
  const REAL emSize;
  const Unit unit;
  const INT style;
  const double pixels;
  const PangoFontDescription* Description() const { return desc_; }

 private:
  PangoFontDescription* desc_;
};

class StringFormatObject final : public GpStringFormat {
 public:
  INT flags = 0;
  StringAlignment align = StringAlignmentNear;
  StringAlignment lineAlign = StringAlignmentNear;
  StringTrimming trimming = StringTrimmingCharacter;
  // The generic typographic format adds no padding around the text.
  bool typographic = false;
  // The generic formats belong to the process.
  bool shared = false;
};

// Resolves a family name (an installed family or a FontSubstitutes name) to the fontconfig
// family that draws it and the name to report; nullopt when the machine has no such family.
struct ResolvedFamily {
  std::u16string name;
  std::string pangoFamily;
};
std::optional<ResolvedFamily> ResolveFamily(std::u16string_view name);
// The fontconfig family for a generic alias ("sans-serif", "serif", "monospace").
ResolvedFamily GenericFamily(const char* alias);

}  // namespace win::backend::draw
