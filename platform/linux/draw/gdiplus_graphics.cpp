// Graphics: state, clipping, fills and images over a cairo context.
#include <cmath>

#include "platform/linux/draw/draw_surface.h"
#include "platform/linux/draw/gdiplus_objects.h"

namespace win::backend::draw {

void AppendPath(cairo_t* cr, const PathObject& path);

GraphicsObject::GraphicsObject(cairo_surface_t* target, const cairo_matrix_t& flip, const cairo_matrix_t& base,
                               std::optional<Rect> deviceClip)
    : cr_(cairo_create(target)), flip_(flip), base_(base), deviceClip_(deviceClip) {
  cairo_set_matrix(cr_, &base_);
  ApplyClip();
}

GraphicsObject::~GraphicsObject() {
  if (pango_) g_object_unref(pango_);
  cairo_destroy(cr_);
}

void GraphicsObject::SetUserClip(std::optional<RectF> clip) {
  userClip_ = clip;
  ApplyClip();
}

// The device clip is in surface pixels, which for a bottom-up surface still count from the top.
void GraphicsObject::ApplyClip() {
  cairo_reset_clip(cr_);
  if (deviceClip_) {
    cairo_set_matrix(cr_, &flip_);
    cairo_rectangle(cr_, deviceClip_->X, deviceClip_->Y, deviceClip_->Width, deviceClip_->Height);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &base_);
  }
  if (userClip_) {
    cairo_rectangle(cr_, userClip_->X, userClip_->Y, userClip_->Width, userClip_->Height);
    cairo_clip(cr_);
  }
}

PangoContext* GraphicsObject::Pango() {
  if (!pango_) {
    pango_ = pango_cairo_create_context(cr_);
    pangoHintSet_ = false;
  }
  if (!pangoHintSet_ || pangoHint_ != textHint) {
    cairo_font_options_t* options = cairo_font_options_create();
    switch (textHint) {
      case TextRenderingHintSingleBitPerPixel:
      case TextRenderingHintSingleBitPerPixelGridFit:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        break;
      case TextRenderingHintAntiAlias:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        break;
      default:
        // Grey rather than sub-pixel: the pixels end up on transparent layered windows.
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        break;
    }
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_, textHint != TextRenderingHintAntiAlias);
    pangoHint_ = textHint;
    pangoHintSet_ = true;
  }
  return pango_;
}

namespace {

void SetSourceArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

void AddStop(cairo_pattern_t* p, double offset, ARGB c) {
  cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                    (c & 0xFF) / 255.0, (c >> 24) / 255.0);
}

GraphicsObject* AsGraphics(GpGraphics* g) { return dynamic_cast<GraphicsObject*>(g); }

bool Finite(std::initializer_list<REAL> values) {
  for (REAL v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

cairo_antialias_t ShapeAntialias(SmoothingMode mode) {
  return mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias || mode == SmoothingModeAntiAlias8x8
             ? CAIRO_ANTIALIAS_DEFAULT
             : CAIRO_ANTIALIAS_NONE;
}

cairo_filter_t ImageFilter(InterpolationMode mode) {
  switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBicubic: return CAIRO_FILTER_GOOD;
    default: return CAIRO_FILTER_BILINEAR;
  }
}

GpStatus NewGraphics(cairo_surface_t* target, bool flipped, int height, int originX, int originY,
                     std::optional<Rect> clip, GpGraphics** graphics) {
  cairo_matrix_t flip;
  cairo_matrix_init(&flip, 1, 0, 0, flipped ? -1 : 1, 0, flipped ? height : 0);
  cairo_matrix_t base = flip;
  cairo_matrix_translate(&base, originX, originY);
  auto* g = new GraphicsObject(target, flip, base, clip);
  if (cairo_status(g->Cairo()) != CAIRO_STATUS_SUCCESS) {
    delete g;
    return OutOfMemory;
  }
  *graphics = g;
  return Ok;
}

}  // namespace

bool SetSourceBrush(cairo_t* cr, const GpBrush* brush) {
  if (auto* solid = dynamic_cast<const SolidBrushObject*>(brush)) {
    SetSourceArgb(cr, solid->color);
    return true;
  }
  if (auto* line = dynamic_cast<const LineBrushObject*>(brush)) {
    cairo_pattern_t* p = cairo_pattern_create_linear(line->p1.X, line->p1.Y, line->p2.X, line->p2.Y);
    AddStop(p, 0, line->color1);
    AddStop(p, 1, line->color2);
    cairo_pattern_set_extend(p, line->wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return true;
  }
  return false;
}

}  // namespace win::backend::draw

namespace win::backend {

gdiplus::GpStatus CreateGraphicsForSurface(const DrawSurface& surface, gdiplus::GpGraphics** graphics) {
  using namespace gdiplus;
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  GpBitmap* bitmap = nullptr;
  GpStatus st = GdipCreateBitmapFromScan0(surface.width, surface.height, surface.stride, PixelFormat32bppPARGB,
                                          surface.scan0, &bitmap);
  if (st != Ok) return st;
  if (!surface.scan0) {
    GdipDisposeImage(bitmap);
    return InvalidParameter;
  }
  auto* b = draw::AsBitmap(bitmap);
  st = draw::NewGraphics(b->Surface(), b->Flipped(), b->Height(), surface.originX, surface.originY, surface.clip,
                         graphics);
  if (st == Ok) static_cast<draw::GraphicsObject*>(*graphics)->keepAlive = surface.keepAlive;
  GdipDisposeImage(bitmap);  // the graphics keeps its own reference to the pixels
  return st;
}

}  // namespace win::backend

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  BitmapObject* b = AsBitmap(image);
  if (!b) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  return NewGraphics(b->Surface(), b->Flipped(), b->Height(), 0, 0, std::nullopt, graphics);
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  delete graphics;
  return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return InvalidParameter;
  g->smoothing = mode;
  return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || !mode) return InvalidParameter;
  *mode = g->smoothing;
  return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return InvalidParameter;
  g->textHint = hint;
  return Ok;
}

GpStatus GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || !hint) return InvalidParameter;
  *hint = g->textHint;
  return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
  g->interpolation = mode;
  return Ok;
}

GpStatus GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || !mode) return InvalidParameter;
  *mode = g->interpolation;
  return Ok;
}

GpStatus GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || !Finite({x, y, width, height})) return InvalidParameter;
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  RectF r{x, y, width, height};
  if (mode == CombineModeIntersect && g->UserClip()) {
    const RectF& c = *g->UserClip();
    const REAL l = std::max(c.X, r.X), t = std::max(c.Y, r.Y);
    const REAL rr = std::min(c.X + c.Width, r.X + r.Width), b = std::min(c.Y + c.Height, r.Y + r.Height);
    r = RectF{l, t, std::max<REAL>(0, rr - l), std::max<REAL>(0, b - t)};
  } else if (mode != CombineModeReplace && mode != CombineModeIntersect) {
    return InvalidParameter;
  }
  g->SetUserClip(r);
  return Ok;
}

GpStatus GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode) {
  return GdipSetClipRect(graphics, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height), mode);
}

GpStatus GdipResetClip(GpGraphics* graphics) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g) return InvalidParameter;
  g->SetUserClip(std::nullopt);
  return Ok;
}

GpStatus GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g) return InvalidParameter;
  cairo_t* cr = g->Cairo();
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceArgb(cr, color);
  cairo_paint(cr);
  cairo_restore(cr);
  return Ok;
}

GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  GraphicsObject* g = AsGraphics(graphics);
  if (!g || !brush || !Finite({x, y, width, height})) return InvalidParameter;
  if (width <= 0 || height <= 0) return Ok;
  cairo_t* cr = g->Cairo();
  cairo_save(cr);
  if (!SetSourceBrush(cr, brush)) {
    cairo_restore(cr);
    return InvalidParameter;
  }
  cairo_set_antialias(cr, ShapeAntialias(g->smoothing));
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
  return Ok;
}

GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillRectangle(graphics, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}

GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  GraphicsObject* g = AsGraphics(graphics);
  auto* p = dynamic_cast<PathObject*>(path);
  if (!g || !brush || !p) return InvalidParameter;
  cairo_t* cr = g->Cairo();
  cairo_save(cr);
  if (!SetSourceBrush(cr, brush)) {
    cairo_restore(cr);
    return InvalidParameter;
  }
  cairo_set_antialias(cr, ShapeAntialias(g->smoothing));
  cairo_set_fill_rule(cr, p->fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_new_path(cr);
  AppendPath(cr, *p);
  cairo_fill(cr);
  cairo_restore(cr);
  return Ok;
}

GpStatus GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                               REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, GpUnit srcUnit,
                               const GpImageAttributes*, DrawImageAbort, void*) {
  GraphicsObject* g = AsGraphics(graphics);
  BitmapObject* b = AsBitmap(image);
  if (!g || !b) return InvalidParameter;
  if (srcUnit != UnitPixel) return NotImplemented;
  if (!Finite({dstx, dsty, dstwidth, dstheight, srcx, srcy, srcwidth, srcheight})) return InvalidParameter;
  if (srcwidth <= 0 || srcheight <= 0) return InvalidParameter;
  if (dstwidth == 0 || dstheight == 0) return Ok;

  // Only the part of the source inside the image is drawn, where it would have landed.
  const double W = b->Width(), H = b->Height();
  const double kx = dstwidth / static_cast<double>(srcwidth), ky = dstheight / static_cast<double>(srcheight);
  const double sx0 = std::max<double>(srcx, 0), sx1 = std::min<double>(srcx + static_cast<double>(srcwidth), W);
  const double sy0 = std::max<double>(srcy, 0), sy1 = std::min<double>(srcy + static_cast<double>(srcheight), H);
  if (sx1 <= sx0 || sy1 <= sy0) return Ok;
  const double dx0 = dstx + (sx0 - srcx) * kx, dy0 = dsty + (sy0 - srcy) * ky;
  const double dw = (sx1 - sx0) * kx, dh = (sy1 - sy0) * ky;

  // 1:1 at whole pixels copies pixels; anything else samples only inside the source rectangle,
  // so neighbouring frames of a strip never bleed in.
  const bool exact = kx == 1 && ky == 1 && dx0 == std::floor(dx0) && dy0 == std::floor(dy0) && sx0 == std::floor(sx0) &&
                     sy0 == std::floor(sy0) && sx1 == std::floor(sx1) && sy1 == std::floor(sy1);
  int ix0 = 0, iy0 = 0, ix1 = static_cast<int>(W), iy1 = static_cast<int>(H);
  cairo_surface_t* source = b->Surface();
  cairo_surface_t* sub = nullptr;
  if (!exact) {
    ix0 = static_cast<int>(std::floor(sx0));
    iy0 = static_cast<int>(std::floor(sy0));
    ix1 = static_cast<int>(std::ceil(sx1));
    iy1 = static_cast<int>(std::ceil(sy1));
    const int surfTop = b->Flipped() ? static_cast<int>(H) - iy1 : iy0;
    sub = cairo_surface_create_for_rectangle(source, ix0, surfTop, ix1 - ix0, iy1 - iy0);
    source = sub;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
  cairo_matrix_t m;
  const double rx = 1 / kx, ry = 1 / ky;
  if (b->Flipped())
    cairo_matrix_init(&m, rx, 0, 0, -ry, sx0 - (exact ? 0 : ix0) - dx0 * rx, (exact ? H : iy1) - sy0 + dy0 * ry);
  else
    cairo_matrix_init(&m, rx, 0, 0, ry, sx0 - (exact ? 0 : ix0) - dx0 * rx, sy0 - (exact ? 0 : iy0) - dy0 * ry);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : ImageFilter(g->interpolation));
  cairo_pattern_set_extend(pattern, exact ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);

  cairo_t* cr = g->Cairo();
  cairo_save(cr);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, dx0, dy0, dw, dh);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  if (sub) cairo_surface_destroy(sub);
  return Ok;
}

GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                                INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit srcUnit,
                                const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData) {
  return GdipDrawImageRectRect(graphics, image, static_cast<REAL>(dstx), static_cast<REAL>(dsty),
                               static_cast<REAL>(dstwidth), static_cast<REAL>(dstheight), static_cast<REAL>(srcx),
                               static_cast<REAL>(srcy), static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight),
                               srcUnit, attributes, callback, callbackData);
}

GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
  BitmapObject* b = AsBitmap(image);
  if (!b) return InvalidParameter;
  return GdipDrawImageRectRect(graphics, image, x, y, width, height, 0, 0, static_cast<REAL>(b->Width()),
                               static_cast<REAL>(b->Height()), UnitPixel, nullptr, nullptr, nullptr);
}

GpStatus GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y) {
  BitmapObject* b = AsBitmap(image);
  if (!b) return InvalidParameter;
  return GdipDrawImageRect(graphics, image, x, y, static_cast<REAL>(b->Width()), static_cast<REAL>(b->Height()));
}

}  // namespace win::gdiplus
