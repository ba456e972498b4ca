#include "layerui/memory_dc_ex.h"

using namespace win;

CMemoryDCEx::CMemoryDCEx(HDC target, const RECT& rect, bool dib) : target_(target), rect_(rect) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  dc_ = CreateCompatibleDC(target);
  if (!dc_) return;
  if (dib) {
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  } else {
    bitmap_ = CreateCompatibleBitmap(target, w, h);
  }
  if (bitmap_) old_ = SelectObject(dc_, bitmap_);
  SetViewportOrgEx(dc_, -rect.left, -rect.top, nullptr);
}

CMemoryDCEx::~CMemoryDCEx() {
  if (!dc_) return;
  if (commit_ && bitmap_ && target_)
    BitBlt(target_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, dc_, rect_.left,
           rect_.top, SRCCOPY);
  if (old_) SelectObject(dc_, old_);
  DeleteDC(dc_);
  if (bitmap_) DeleteObject(bitmap_);
}
