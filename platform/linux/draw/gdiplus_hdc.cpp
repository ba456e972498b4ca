// Graphics over a device context: the pixels of the bitmap selected into it, with the DC's
// viewport origin and clip.
#include "platform/linux/draw/draw_surface.h"
#include "platform/linux/draw/gdi_objects.h"
#include "platform/linux/draw/gdiplus_objects.h"

namespace win::gdiplus {

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!backend::draw::Started()) return GdiplusNotInitialized;
  backend::DcTarget target;
  if (!hdc || !backend::GetDcTarget(hdc, &target) || !target.pixels) return InvalidParameter;
  backend::DrawSurface surface;
  surface.scan0 =
      target.bottomUp ? target.pixels + static_cast<ptrdiff_t>(target.height - 1) * target.stride : target.pixels;
  surface.width = target.width;
  surface.height = target.height;
  surface.stride = target.bottomUp ? -target.stride : target.stride;
  surface.originX = target.origin.x;
  surface.originY = target.origin.y;
  surface.clip = Rect{target.clip.left, target.clip.top, target.clip.right - target.clip.left,
                      target.clip.bottom - target.clip.top};
  surface.keepAlive = target.bitmap;
  return backend::CreateGraphicsForSurface(surface, graphics);
}

}  // namespace win::gdiplus
