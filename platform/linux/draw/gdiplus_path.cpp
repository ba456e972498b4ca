// Paths: figures of lines and Bézier curves (arcs become curves), kept as GDI+ keeps them.
#include <algorithm>
#include <cmath>

#include "platform/linux/draw/gdiplus_objects.h"

namespace win::backend::draw {
namespace {

PathObject* AsPath(GpPath* p) { return dynamic_cast<PathObject*>(p); }

// Joins the next point to the open figure with a line, or starts a new figure at it.
void MoveOrLine(PathObject& p, PointF pt) {
  if (p.figureOpen) {
    const PointF& last = p.points.back();
    if (last.X == pt.X && last.Y == pt.Y) return;
    p.points.push_back(pt);
    p.types.push_back(PathObject::kLine);
  } else {
    p.points.push_back(pt);
    p.types.push_back(PathObject::kStart);
    p.figureOpen = true;
  }
}

// The parameter of the ellipse point that lies at `degrees` as seen from the centre. It is in
// the same quadrant as the angle, so the turn nearest the angle is the right one.
double EllipseParameter(double rx, double ry, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double t = std::atan2(rx * std::sin(a), ry * std::cos(a));
  return t + 2 * M_PI * std::round((a - t) / (2 * M_PI));
}

}  // namespace

void AppendPath(cairo_t* cr, const PathObject& path) {
  const size_t n = path.points.size();
  for (size_t i = 0; i < n; ++i) {
    const BYTE type = path.types[i] & 0x07;
    const PointF& pt = path.points[i];
    if (type == PathObject::kStart) {
      cairo_move_to(cr, pt.X, pt.Y);
    } else if (type == PathObject::kBezier && i + 2 < n) {
      const PointF& c2 = path.points[i + 1];
      const PointF& e = path.points[i + 2];
      cairo_curve_to(cr, pt.X, pt.Y, c2.X, c2.Y, e.X, e.Y);
      i += 2;
    } else {
      cairo_line_to(cr, pt.X, pt.Y);
    }
    if (path.types[i] & PathObject::kClose) cairo_close_path(cr);
  }
}

}  // namespace win::backend::draw

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path) {
  if (!path) return InvalidParameter;
  *path = nullptr;
  if (fillMode != FillModeAlternate && fillMode != FillModeWinding) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto* p = new PathObject;
  p->fillMode = fillMode;
  *path = p;
  return Ok;
}

GpStatus GdipDeletePath(GpPath* path) {
  if (!path) return InvalidParameter;
  delete path;
  return Ok;
}

GpStatus GdipResetPath(GpPath* path) {
  PathObject* p = AsPath(path);
  if (!p) return InvalidParameter;
  p->points.clear();
  p->types.clear();
  p->figureOpen = false;
  return Ok;
}

GpStatus GdipGetPointCount(GpPath* path, INT* count) {
  PathObject* p = AsPath(path);
  if (!p || !count) return InvalidParameter;
  *count = static_cast<INT>(p->points.size());
  return Ok;
}

GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
  PathObject* p = AsPath(path);
  if (!p || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return InvalidParameter;
  MoveOrLine(*p, {x1, y1});
  p->points.push_back({x2, y2});
  p->types.push_back(PathObject::kLine);
  return Ok;
}

GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
  PathObject* p = AsPath(path);
  if (!p) return InvalidParameter;
  for (REAL v : {x, y, width, height, startAngle, sweepAngle})
    if (!std::isfinite(v)) return InvalidParameter;
  if (width <= 0 || height <= 0) return InvalidParameter;
  const double sweep = std::clamp<double>(sweepAngle, -360, 360);
  const double rx = width / 2.0, ry = height / 2.0, cx = x + rx, cy = y + ry;
  const double t0 = EllipseParameter(rx, ry, startAngle);
  const double t1 =
      std::fabs(sweep) >= 360 ? t0 + (sweep > 0 ? 2 * M_PI : -2 * M_PI) : EllipseParameter(rx, ry, startAngle + sweep);
  auto at = [&](double t) {
    return PointF{static_cast<REAL>(cx + rx * std::cos(t)), static_cast<REAL>(cy + ry * std::sin(t))};
  };
  MoveOrLine(*p, at(t0));
  // At most a quarter turn per curve keeps the Bézier within a fraction of a pixel.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (M_PI / 2) - 1e-9)));
  const double step = (t1 - t0) / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const double a = t0 + i * step, b = a + step;
    const PointF c1{static_cast<REAL>(cx + rx * (std::cos(a) - k * std::sin(a))),
                    static_cast<REAL>(cy + ry * (std::sin(a) + k * std::cos(a)))};
    const PointF c2{static_cast<REAL>(cx + rx * (std::cos(b) + k * std::sin(b))),
                    static_cast<REAL>(cy + ry * (std::sin(b) - k * std::cos(b)))};
    for (const PointF& pt : {c1, c2, at(b)}) {
      p->points.push_back(pt);
      p->types.push_back(PathObject::kBezier);
    }
  }
  return Ok;
}

GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height) {
  PathObject* p = AsPath(path);
  if (!p) return InvalidParameter;
  for (REAL v : {x, y, width, height})
    if (!std::isfinite(v)) return InvalidParameter;
  if (width <= 0 || height <= 0) return Ok;
  GdipClosePathFigure(path);
  const PointF corners[4] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  for (int i = 0; i < 4; ++i) {
    p->points.push_back(corners[i]);
    p->types.push_back(i == 0 ? PathObject::kStart : PathObject::kLine);
  }
  p->types.back() |= PathObject::kClose;
  p->figureOpen = false;
  return Ok;
}

GpStatus GdipStartPathFigure(GpPath* path) {
  PathObject* p = AsPath(path);
  if (!p) return InvalidParameter;
  p->figureOpen = false;
  return Ok;
}

GpStatus GdipClosePathFigure(GpPath* path) {
  PathObject* p = AsPath(path);
  if (!p) return InvalidParameter;
  if (p->figureOpen && !p->types.empty()) p->types.back() |= PathObject::kClose;
  p->figureOpen = false;
  return Ok;
}

}  // namespace win::gdiplus
