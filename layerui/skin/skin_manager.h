#pragma once
// The process's images, fonts and cursors, registered by id at start-up and made on first use.
#include <map>
#include <memory>
#include <string>

#include "base/threads/singleton.h"
#include "layerui/image.h"
#include "platform/gdiplus.h"
#include "platform/window.h"

class CSkinManager : public CSingletonT<CSkinManager> {
 public:
  CSkinManager() = default;

  // Each returns FALSE and changes nothing when the id is already registered.
  win::BOOL AddImage(int key, win::UINT resourceId, int frames);
  // Ignored (FALSE) when the file does not exist.
  win::BOOL AddImageFile(int key, const std::u16string& path, int frames);
  win::BOOL AddFont(int id, const std::u16string& family, int sizePx, int style);
  win::BOOL AddCursor(int id, win::LPCWSTR name, win::BOOL system);

  // Null for -1 or an id not registered; made on the first call. An image that cannot be
  // loaded is returned all the same, not valid.
  CImage* GetImage(int key, win::HINSTANCE module = nullptr);
  win::gdiplus::Font* GetFont(int id);
  win::HCURSOR GetCursor(int id);

  void ReleaseSkins();

 private:
  struct ImageEntry {
    bool created = false;
    std::unique_ptr<CImage> image;
    win::UINT resourceId = 0;
    int frames = 1;
    std::u16string path;  // a file image when not empty
  };
  struct FontEntry {
    bool created = false;
    std::unique_ptr<win::gdiplus::Font> font;
    std::u16string family;
    int size = 0;
    int style = 0;
  };
  struct CursorEntry {
    bool created = false;
    win::HCURSOR cursor = nullptr;
    win::LPCWSTR name = nullptr;  // an id below 0x10000, else points into nameText
    std::u16string nameText;
    bool system = false;
  };
  std::map<int, ImageEntry> images_;
  std::map<int, FontEntry> fonts_;
  std::map<int, CursorEntry> cursors_;
};
