#include "layerui/skin/skin_manager.h"

#include "base/log/log.h"
#include "platform/files.h"

using namespace win;
namespace gp = win::gdiplus;

namespace {
const LPCWSTR kPngType = u"PNG";
}

BOOL CSkinManager::AddImage(int key, UINT resourceId, int frames) {
  if (images_.count(key)) return FALSE;
  ImageEntry& e = images_[key];
  e.resourceId = resourceId;
  e.frames = frames;
  return TRUE;
}

BOOL CSkinManager::AddImageFile(int key, const std::u16string& path, int frames) {
  if (images_.count(key) || path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return FALSE;
  ImageEntry& e = images_[key];
  e.path = path;
  e.frames = frames;
  return TRUE;
}

BOOL CSkinManager::AddFont(int id, const std::u16string& family, int sizePx, int style) {
  if (fonts_.count(id)) return FALSE;
  FontEntry& e = fonts_[id];
  e.family = family;
  e.size = sizePx;
  e.style = style;
  return TRUE;
}

BOOL CSkinManager::AddCursor(int id, LPCWSTR name, BOOL system) {
  if (cursors_.count(id)) return FALSE;
  CursorEntry& e = cursors_[id];
  if (IS_INTRESOURCE(name)) {
    e.name = name;
  } else {
    e.nameText = name;
  }
  e.system = system;
  return TRUE;
}

CImage* CSkinManager::GetImage(int key, HINSTANCE module) {
  if (key == -1) return nullptr;
  auto it = images_.find(key);
  if (it == images_.end()) return nullptr;
  ImageEntry& e = it->second;
  if (!e.created) {
    e.created = true;
    e.image = std::make_unique<CImage>();
    e.image->SetFrameCount(e.frames);
    const BOOL loaded = e.path.empty() ? e.image->LoadFromResource(e.resourceId, module, kPngType)
                                       : e.image->LoadFromFile(e.path.c_str());
    if (!loaded) WriteLog(u"skin image %d cannot be loaded", key);
  }
  return e.image.get();
}

gp::Font* CSkinManager::GetFont(int id) {
  if (id == -1) return nullptr;
  auto it = fonts_.find(id);
  if (it == fonts_.end()) return nullptr;
  FontEntry& e = it->second;
  if (!e.created) {
    e.created = true;
    // Without a usable family no text would be drawn at all: the font falls back to the generic
    // sans-serif family.
    if (e.family.empty() || !gp::FontFamily(e.family.c_str()).IsAvailable())
      WriteLog(u"font family \"%s\" is not available, using the generic sans-serif family", e.family);
    e.font = std::make_unique<gp::Font>(e.family.c_str(), static_cast<gp::REAL>(e.size), e.style, gp::UnitPixel);
    if (!e.font->IsAvailable()) e.font.reset();
  }
  return e.font.get();
}

HCURSOR CSkinManager::GetCursor(int id) {
  if (id == -1) return nullptr;
  auto it = cursors_.find(id);
  if (it == cursors_.end()) return nullptr;
  CursorEntry& e = it->second;
  if (!e.created) {
    e.created = true;
    const LPCWSTR name = e.name ? e.name : e.nameText.c_str();
    e.cursor = LoadCursorW(e.system ? nullptr : GetModuleHandleW(nullptr), name);
  }
  return e.cursor;
}

void CSkinManager::ReleaseSkins() {
  images_.clear();
  fonts_.clear();
  cursors_.clear();
}
