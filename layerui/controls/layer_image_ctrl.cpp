#include "layerui/controls/layer_image_ctrl.h"

#include "layerui/image.h"
#include "layerui/layer_draw.h"
#include "platform/files.h"
#include "text/crt.h"

using namespace win;

CLayerImageCtrl::CLayerImageCtrl() : CLayerControlBase(kLayerTypeImage) {}

CLayerImageCtrl::~CLayerImageCtrl() { delete fileImage_; }

void CLayerImageCtrl::SetImage(CImage* image, BOOL redraw) {
  if (image == image_) return;
  image_ = image;
  if ((style_ & 1) && image) {
    rect_.right = rect_.left + image->GetWidth();
    rect_.bottom = rect_.top + image->GetHeight();
  }
  if (redraw) Invalidate(nullptr);
}

void CLayerImageCtrl::LoadImageFile(const std::u16string& path, BOOL force, BOOL redraw) {
  const bool exists = !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!force && text::EqualsNoCase(path, filePath_) && (fileImage_ || !exists)) return;
  filePath_ = path;
  delete fileImage_;
  fileImage_ = nullptr;
  if (exists) {
    fileImage_ = new CImage;
    if (!fileImage_->LoadFromFile(path.c_str())) {
      delete fileImage_;
      fileImage_ = nullptr;
    }
  }
  if (redraw) Invalidate(nullptr);
}

void CLayerImageCtrl::SetDrawNineGrid(const RECT* centre) {
  mode_ = 1;
  nineGrid_ = centre ? *centre : RECT{};
}

void CLayerImageCtrl::SetDrawVerticalCaps(int top, int bottomStart) {
  mode_ = 2;
  vCaps_[0] = top;
  vCaps_[1] = bottomStart;
}

void CLayerImageCtrl::SetDrawHorizontalCaps(int left, int rightStart) {
  mode_ = 3;
  hCaps_[0] = left;
  hCaps_[1] = rightStart;
}

void CLayerImageCtrl::SetDrawFrame(int frame) {
  mode_ = 4;
  frame_ = frame;
}

void CLayerImageCtrl::Draw(HDC hdc) {
  const CImage* image = fileImage_ ? fileImage_ : image_;
  if (image && image->IsValid()) {
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    const int W = image->GetWidth(), H = image->GetHeight();
    switch (mode_) {
      case 0: {
        const int x = rect_.left + (w - W) / 2, y = rect_.top + (h - H) / 2;
        image->DrawImageRect(hdc, RECT{x, y, x + W, y + H}, RECT{0, 0, W, H});
        break;
      }
      case 1: layer_draw::DrawNineGrid(image, hdc, rect_, nineGrid_); break;
      case 2: layer_draw::DrawVerticalCaps(image, hdc, rect_, vCaps_[0], vCaps_[1]); break;
      case 3: layer_draw::DrawHorizontalCaps(image, hdc, rect_, hCaps_[0], hCaps_[1]); break;
      case 4:
        if (frame_ != -1) image->DrawFrame(hdc, rect_.left, rect_.top, w, h, frame_);
        break;
      case 5: image->DrawImageRect(hdc, rect_, RECT{0, 0, W, H}); break;
    }
  }
  if (text_.empty() || !font_) return;
  DrawShadowedText(hdc, TextRect(), textColor_);
}

void CLayerImageCtrl::OnLButtonUp(WPARAM, int, int, BOOL*) {
  if (clickable_) PostClick();
}
