// Bitmaps: decoded from PNG (memory or file), or made over plain pixel memory.
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/linux/draw/draw_surface.h"
#include "platform/linux/draw/gdiplus_objects.h"
#include "platform/linux/files/host_path.h"

namespace win::backend::draw {
namespace {

constexpr uint64_t kMaxSide = 32767;
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct MemoryReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadFromMemory(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<MemoryReader*>(closure);
  if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

Status DecodePng(const unsigned char* data, size_t size, GpBitmap** bitmap) {
  if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
    return UnknownImageFormat;
  // The header's size is checked before anything is allocated for it.
  if (size >= 24) {
    auto be32 = [data](size_t at) {
      return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
    };
    const uint64_t w = be32(16), h = be32(20);
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return ValueOverflow;
  }
  MemoryReader reader{data, size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadFromMemory, &reader);
  const cairo_status_t st = cairo_surface_status(surface);
  if (st != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) <= 0 ||
      cairo_image_surface_get_height(surface) <= 0) {
    cairo_surface_destroy(surface);
    return st == CAIRO_STATUS_NO_MEMORY ? OutOfMemory : InvalidParameter;
  }
  *bitmap = new BitmapObject(surface, false);
  return Ok;
}

uint32_t* PixelAddress(const BitmapObject& b, int x, int y) {
  cairo_surface_t* s = b.Surface();
  const int row = b.Flipped() ? b.Height() - 1 - y : y;
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     static_cast<ptrdiff_t>(row) * cairo_image_surface_get_stride(s)) +
         x;
}

// A surface over caller pixels; flipped when the rows go upwards in memory.
cairo_surface_t* WrapPixels(BYTE* scan0, int width, int height, int stride, cairo_format_t format, bool* flipped) {
  *flipped = stride < 0;
  unsigned char* lowest = scan0;
  const int absStride = stride < 0 ? -stride : stride;
  if (stride < 0) lowest = scan0 + static_cast<ptrdiff_t>(height - 1) * stride;
  return cairo_image_surface_create_for_data(lowest, format, width, height, absStride);
}

}  // namespace

BitmapObject* AsBitmap(GpImage* image) { return dynamic_cast<BitmapObject*>(image); }

}  // namespace win::backend::draw

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipCreateBitmapFromPngMemory(const void* data, UINT size, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!data && size) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  return DecodePng(static_cast<const unsigned char*>(data), size, bitmap);
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) {
  if (!bitmap || !filename) return InvalidParameter;
  *bitmap = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  const auto host = backend::ToHostPath(filename);
  if (!host) return InvalidParameter;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return FileNotFound;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Win32Error;
  return DecodePng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bitmap);
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return InvalidParameter;
  if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB && format != PixelFormat32bppRGB)
    return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  const cairo_format_t cf = format == PixelFormat32bppRGB ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* surface = nullptr;
  bool flipped = false;
  if (scan0) {
    // Straight-alpha caller memory would need converting on every access.
    if (format == PixelFormat32bppARGB) return NotImplemented;
    const long long absStride = stride < 0 ? -static_cast<long long>(stride) : stride;
    if (absStride < 4LL * width || absStride % 4 != 0) return InvalidParameter;
    surface = WrapPixels(scan0, width, height, stride, cf, &flipped);
  } else {
    surface = cairo_image_surface_create(cf, width, height);
  }
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const bool noMemory = cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY;
    cairo_surface_destroy(surface);
    return noMemory ? OutOfMemory : InvalidParameter;
  }
  *bitmap = new BitmapObject(surface, flipped);
  return Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  BitmapObject* b = AsBitmap(image);
  if (!b || !width) return InvalidParameter;
  *width = static_cast<UINT>(b->Width());
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  BitmapObject* b = AsBitmap(image);
  if (!b || !height) return InvalidParameter;
  *height = static_cast<UINT>(b->Height());
  return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  BitmapObject* b = AsBitmap(bitmap);
  if (!b || !color) return InvalidParameter;
  if (x < 0 || y < 0 || x >= b->Width() || y >= b->Height()) return InvalidParameter;
  cairo_surface_flush(b->Surface());
  const uint32_t p = *PixelAddress(*b, x, y);
  if (cairo_image_surface_get_format(b->Surface()) == CAIRO_FORMAT_RGB24) {
    *color = 0xFF000000u | (p & 0x00FFFFFFu);
    return Ok;
  }
  const uint32_t a = p >> 24;
  if (a == 0) {
    *color = 0;
    return Ok;
  }
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  *color = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
  return Ok;
}

}  // namespace win::gdiplus

namespace win::backend {

namespace {

bool WriteSurfacePng(cairo_surface_t* source, bool flipped, const std::filesystem::path& file) {
  const int w = cairo_image_surface_get_width(source);
  const int h = cairo_image_surface_get_height(source);
  cairo_surface_t* upright = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(upright);
  if (flipped) {
    cairo_translate(cr, 0, h);
    cairo_scale(cr, 1, -1);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(upright, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(upright);
  return ok;
}

}  // namespace

bool WritePngFile(const DrawSurface& surface, const std::filesystem::path& file) {
  if (!surface.scan0 || surface.width <= 0 || surface.height <= 0) return false;
  const int absStride = surface.stride < 0 ? -surface.stride : surface.stride;
  if (absStride < 4 * surface.width) return false;
  bool flipped = false;
  cairo_surface_t* s =
      draw::WrapPixels(surface.scan0, surface.width, surface.height, surface.stride, CAIRO_FORMAT_ARGB32, &flipped);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && WriteSurfacePng(s, flipped, file);
  cairo_surface_destroy(s);
  return ok;
}

bool WritePngFile(gdiplus::GpBitmap* bitmap, const std::filesystem::path& file) {
  draw::BitmapObject* b = draw::AsBitmap(bitmap);
  if (!b) return false;
  cairo_surface_flush(b->Surface());
  return WriteSurfacePng(b->Surface(), b->Flipped(), file);
}

}  // namespace win::backend
