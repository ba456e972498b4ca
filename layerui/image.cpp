#include "layerui/image.h"

#include "platform/resource.h"
#include "platform/window.h"

using namespace win;
namespace gp = win::gdiplus;

BOOL CImage::Take(std::unique_ptr<gp::Bitmap> bitmap) {
  if (!bitmap || bitmap->GetLastStatus() != gp::Ok) bitmap.reset();
  bitmap_ = std::move(bitmap);
  width_ = bitmap_ ? static_cast<int>(bitmap_->GetWidth()) : 0;
  height_ = bitmap_ ? static_cast<int>(bitmap_->GetHeight()) : 0;
  return IsValid();
}

BOOL CImage::LoadFromResource(UINT id, HINSTANCE module, LPCWSTR type) {
  bitmap_.reset();
  width_ = height_ = 0;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), type);
  if (!found) return FALSE;
  const DWORD size = SizeofResource(module, found);
  if (size == 0) return FALSE;
  const void* bytes = LockResource(LoadResource(module, found));
  if (!bytes) return FALSE;
  return LoadFromMemory(bytes, size);
}

BOOL CImage::LoadFromFile(LPCWSTR path) {
  if (!path) return Take(nullptr);
  return Take(std::make_unique<gp::Bitmap>(path));
}

BOOL CImage::LoadFromMemory(const void* data, UINT size) { return Take(std::make_unique<gp::Bitmap>(data, size)); }

void CImage::DrawFrame(HDC hdc, int x, int y, int w, int h, int frame) const {
  if (!hdc || !IsValid()) return;
  const int frameWidth = GetFrameWidth();
  const int last = (frames_ > 0 ? frames_ : 1) - 1;
  if (frame > last || frame < 0 || frameWidth <= 0) frame = 0;
  gp::Graphics g(hdc);
  g.DrawImage(bitmap_.get(),
              gp::RectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)},
              static_cast<float>(frame * frameWidth), 0, static_cast<float>(w), static_cast<float>(height_),
              gp::UnitPixel);
}

void CImage::DrawImageRect(HDC hdc, const RECT& dest, const RECT& src) const {
  if (!hdc || !IsValid()) return;
  gp::Graphics g(hdc);
  g.DrawImage(bitmap_.get(),
              gp::RectF{static_cast<float>(dest.left), static_cast<float>(dest.top),
                        static_cast<float>(dest.right - dest.left), static_cast<float>(dest.bottom - dest.top)},
              static_cast<float>(src.left), static_cast<float>(src.top), static_cast<float>(src.right - src.left),
              static_cast<float>(src.bottom - src.top), gp::UnitPixel);
}
