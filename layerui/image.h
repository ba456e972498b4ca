#pragma once
// A PNG picture that is a horizontal strip of equal frames.
#include <memory>

#include "platform/gdiplus.h"
#include "platform/module.h"

class CImage {
 public:
  CImage() = default;
  virtual ~CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  win::BOOL LoadFromResource(win::UINT id, win::HINSTANCE module, win::LPCWSTR type);
  win::BOOL LoadFromFile(win::LPCWSTR path);
  // PNG bytes held in memory (what the resource loader hands over).
  win::BOOL LoadFromMemory(const void* data, win::UINT size);

  // Frame `frame` (frame 0 when past the last) into (x, y, w, h): w source columns, the whole
  // height scaled to h.
  void DrawFrame(win::HDC hdc, int x, int y, int w, int h, int frame) const;
  // The source rectangle scaled into the destination rectangle.
  void DrawImageRect(win::HDC hdc, const win::RECT& dest, const win::RECT& src) const;

  win::BOOL IsValid() const { return bitmap_ && width_ && height_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetFrameCount() const { return frames_; }
  void SetFrameCount(int frames) { frames_ = frames; }
  int GetFrameWidth() const { return width_ / (frames_ > 0 ? frames_ : 1); }
  win::gdiplus::Bitmap* GetImage() const { return bitmap_.get(); }

 private:
  win::BOOL Take(std::unique_ptr<win::gdiplus::Bitmap> bitmap);
  std::unique_ptr<win::gdiplus::Bitmap> bitmap_;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 1;
};
