// Solid and linear-gradient brushes.
#include <cmath>

#include "platform/linux/draw/gdiplus_objects.h"

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  *brush = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  *brush = new SolidBrushObject(color);
  return Ok;
}

GpStatus GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color) {
  auto* b = dynamic_cast<SolidBrushObject*>(brush);
  if (!b || !color) return InvalidParameter;
  *color = b->color;
  return Ok;
}

// A line brush repeats along its line; clamping is not one of its modes.
GpStatus GdipCreateLineBrush(const GpPointF* point1, const GpPointF* point2, ARGB color1, ARGB color2,
                             GpWrapMode wrapMode, GpLineGradient** lineGradient) {
  if (!lineGradient) return InvalidParameter;
  *lineGradient = nullptr;
  if (!point1 || !point2 || wrapMode < WrapModeTile || wrapMode >= WrapModeClamp) return InvalidParameter;
  if (!std::isfinite(point1->X) || !std::isfinite(point1->Y) || !std::isfinite(point2->X) || !std::isfinite(point2->Y))
    return InvalidParameter;
  if (point1->X == point2->X && point1->Y == point2->Y) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* b = new LineBrushObject;
  b->p1 = *point1;
  b->p2 = *point2;
  b->color1 = color1;
  b->color2 = color2;
  b->wrap = wrapMode;
  *lineGradient = b;
  return Ok;
}

GpStatus GdipCreateLineBrushI(const GpPoint* point1, const GpPoint* point2, ARGB color1, ARGB color2,
                              GpWrapMode wrapMode, GpLineGradient** lineGradient) {
  if (!point1 || !point2) {
    if (lineGradient) *lineGradient = nullptr;
    return InvalidParameter;
  }
  const PointF p1{static_cast<REAL>(point1->X), static_cast<REAL>(point1->Y)};
  const PointF p2{static_cast<REAL>(point2->X), static_cast<REAL>(point2->Y)};
  return GdipCreateLineBrush(&p1, &p2, color1, color2, wrapMode, lineGradient);
}

GpStatus GdipSetLineWrapMode(GpLineGradient* brush, GpWrapMode wrapMode) {
  auto* b = dynamic_cast<LineBrushObject*>(brush);
  if (!b || wrapMode < WrapModeTile || wrapMode >= WrapModeClamp) return InvalidParameter;
  b->wrap = wrapMode;
  return Ok;
}

GpStatus GdipGetLineWrapMode(GpLineGradient* brush, GpWrapMode* wrapMode) {
  auto* b = dynamic_cast<LineBrushObject*>(brush);
  if (!b || !wrapMode) return InvalidParameter;
  *wrapMode = b->wrap;
  return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}

}  // namespace win::gdiplus
