#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "platform/error.h"
#include "platform/linux/draw/gdi_objects.h"
#include "platform/window.h"

namespace win::backend {
namespace {

struct Brush {
  COLORREF color = 0;
  bool stock = false;
};

struct DcState {
  POINT origin;
  std::optional<RECT> clip;
};

struct Dc {
  std::shared_ptr<Bitmap> bitmap;
  HBITMAP selected = nullptr;  // null while the stock bitmap is selected
  DcState state;
  std::vector<DcState> saved;
  bool windowDc = false;
};

struct Font {
  LOGFONTW logfont;
};

using GdiObject = std::variant<std::shared_ptr<Bitmap>, Region, Brush, Font>;

struct GdiTable {
  std::mutex lock;
  std::uintptr_t next = 0x1000;
  std::unordered_map<std::uintptr_t, GdiObject> objects;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Dc>> dcs;
  std::unordered_map<std::uintptr_t, int> selectedCount;  // bitmap handle -> DCs holding it
  std::uintptr_t stock = 0;                               // the 1x1 bitmap every memory DC starts with
};

GdiTable& Table() {
  static GdiTable* table = new GdiTable;  // outlives static destructors of callers
  return *table;
}

std::uintptr_t Key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

HGDIOBJ InsertObject(GdiObject object) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  t.next += 4;
  t.objects.emplace(t.next, std::move(object));
  return reinterpret_cast<HGDIOBJ>(t.next);
}

std::shared_ptr<Dc> FindDc(HDC dc) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.dcs.find(Key(dc));
  return it == t.dcs.end() ? nullptr : it->second;
}

std::shared_ptr<Bitmap> NewBitmap(int w, int h, bool bottomUp) {
  auto b = std::make_shared<Bitmap>();
  b->width = w;
  b->height = h;
  b->bottomUp = bottomUp;
  b->storage.assign(static_cast<size_t>(w) * h, 0);
  return b;
}

RECT BitmapRect(const Dc& dc) {
  return RECT{0, 0, dc.bitmap ? dc.bitmap->width : 0, dc.bitmap ? dc.bitmap->height : 0};
}

RECT EffectiveClip(const Dc& dc) {
  RECT all = BitmapRect(dc);
  if (!dc.state.clip) return all;
  RECT out;
  if (!IntersectRect(&out, &all, &*dc.state.clip)) return RECT{};
  return out;
}

constexpr int kMaxBitmapSide = 16384;

}  // namespace

bool Region::Contains(int x, int y) const {
  if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
  if (ellipseW <= 1 || ellipseH <= 1) return true;
  // Inside unless in a corner square and outside that corner's quarter ellipse.
  const double rx = ellipseW / 2.0, ry = ellipseH / 2.0;
  const double px = x + 0.5, py = y + 0.5;
  double cx = 0, cy = 0;
  if (px < rect.left + rx)
    cx = rect.left + rx;
  else if (px > rect.right - rx)
    cx = rect.right - rx;
  else
    return true;
  if (py < rect.top + ry)
    cy = rect.top + ry;
  else if (py > rect.bottom - ry)
    cy = rect.bottom - ry;
  else
    return true;
  const double dx = (px - cx) / rx, dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

bool GetDcTarget(HDC handle, DcTarget* out) {
  auto dc = FindDc(handle);
  if (!dc || !dc->bitmap || !out) return false;
  out->bitmap = dc->bitmap;
  out->pixels = reinterpret_cast<std::uint8_t*>(dc->bitmap->storage.data());
  out->width = dc->bitmap->width;
  out->height = dc->bitmap->height;
  out->stride = dc->bitmap->Stride();
  out->bottomUp = dc->bitmap->bottomUp;
  out->origin = dc->state.origin;
  out->clip = EffectiveClip(*dc);
  return true;
}

std::shared_ptr<Bitmap> DcBitmap(HDC handle) {
  auto dc = FindDc(handle);
  return dc ? dc->bitmap : nullptr;
}

HDC CreateDcOnBitmap(std::shared_ptr<Bitmap> bitmap, bool windowDc) {
  auto dc = std::make_shared<Dc>();
  dc->bitmap = std::move(bitmap);
  dc->windowDc = windowDc;
  auto& t = Table();
  std::lock_guard guard(t.lock);
  t.next += 4;
  t.dcs.emplace(t.next, std::move(dc));
  return reinterpret_cast<HDC>(t.next);
}

bool ReleaseWindowDc(HDC handle) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.dcs.find(Key(handle));
  if (it == t.dcs.end() || !it->second->windowDc) return false;
  if (it->second->selected) --t.selectedCount[Key(it->second->selected)];
  t.dcs.erase(it);
  return true;
}

std::shared_ptr<Bitmap> LookupBitmap(HBITMAP handle) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end()) return nullptr;
  auto* b = std::get_if<std::shared_ptr<Bitmap>>(&it->second);
  return b ? *b : nullptr;
}

std::optional<LOGFONTW> LookupFont(HFONT handle) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end()) return std::nullopt;
  auto* f = std::get_if<Font>(&it->second);
  if (!f) return std::nullopt;
  return f->logfont;
}

std::optional<Region> LookupRegion(HRGN handle) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end()) return std::nullopt;
  auto* r = std::get_if<Region>(&it->second);
  return r ? std::optional<Region>(*r) : std::nullopt;
}

}  // namespace win::backend

namespace win {
using namespace win::backend;

HDC CreateCompatibleDC(HDC) { return CreateDcOnBitmap(NewBitmap(1, 1, false), false); }

BOOL DeleteDC(HDC handle) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.dcs.find(Key(handle));
  if (it == t.dcs.end() || it->second->windowDc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second->selected) --t.selectedCount[Key(it->second->selected)];
  t.dcs.erase(it);
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  auto dc = FindDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (auto region = LookupRegion(object)) {
    SelectClipRgn(handle, object);
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(SIMPLEREGION));
  }
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(Key(object));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!t.stock) {
    t.next += 4;
    t.stock = t.next;
    t.objects.emplace(t.stock, NewBitmap(1, 1, false));
  }
  if (auto* bitmap = std::get_if<std::shared_ptr<Bitmap>>(&it->second)) {
    HBITMAP previous = dc->selected;
    if (Key(object) == t.stock) {
      if (previous) --t.selectedCount[Key(previous)];
      dc->selected = nullptr;
      dc->bitmap = NewBitmap(1, 1, false);
      return previous ? previous : object;
    }
    // A bitmap can be selected into one memory DC at a time.
    if (t.selectedCount[Key(object)] > 0 && dc->selected != object) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (previous) --t.selectedCount[Key(previous)];
    ++t.selectedCount[Key(object)];
    dc->selected = object;
    dc->bitmap = *bitmap;
    return previous ? previous : reinterpret_cast<HGDIOBJ>(t.stock);
  }
  // Brushes: nothing is drawn with a selected brush here; report success.
  return object;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(Key(object));
  if (it == t.objects.end()) return FALSE;
  if (auto* brush = std::get_if<Brush>(&it->second); (brush && brush->stock) || Key(object) == t.stock) return TRUE;
  if (t.selectedCount[Key(object)] > 0) return FALSE;  // still selected into a DC
  t.selectedCount.erase(Key(object));
  t.objects.erase(it);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  auto dc = FindDc(handle);
  if (!dc || type != OBJ_BITMAP) return nullptr;
  return dc->selected;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biWidth <= 0 ||
      info->bmiHeader.biHeight == 0 || info->bmiHeader.biWidth > kMaxBitmapSide ||
      std::abs(info->bmiHeader.biHeight) > kMaxBitmapSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = NewBitmap(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), info->bmiHeader.biHeight > 0);
  if (bits) *bits = bitmap->storage.data();
  return InsertObject(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return InsertObject(NewBitmap(width, height, false));
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (std::optional<LOGFONTW> font = LookupFont(object)) {
    if (!out) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    std::memcpy(out, &*font, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  auto bitmap = LookupBitmap(object);
  if (!bitmap) return 0;
  if (!out) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP b;
  b.bmWidth = bitmap->width;
  b.bmHeight = bitmap->height;
  b.bmWidthBytes = bitmap->Stride();
  b.bmPlanes = 1;
  b.bmBitsPixel = 32;
  b.bmBits = bitmap->storage.data();
  std::memcpy(out, &b, sizeof b);
  return sizeof(BITMAP);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  auto d = FindDc(dest);
  auto s = FindDc(source);
  if (!d || !s || !d->bitmap || !s->bitmap || rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT clip = EffectiveClip(*d);
  const int dx0 = x + d->state.origin.x, dy0 = y + d->state.origin.y;
  const int sx0 = sx + s->state.origin.x, sy0 = sy + s->state.origin.y;
  const auto& src = *s->bitmap;
  auto& dst = *d->bitmap;
  const bool same = &src == &dst;
  std::vector<std::uint32_t> copy;
  if (same) copy = src.storage;
  for (int row = 0; row < height; ++row) {
    const int ty = dy0 + row, fy = sy0 + row;
    if (ty < clip.top || ty >= clip.bottom || fy < 0 || fy >= src.height) continue;
    const std::uint32_t* from = same ? copy.data() + (src.Row(fy) - src.storage.data()) : src.Row(fy);
    std::uint32_t* to = dst.Row(ty);
    int c0 = std::max({0, clip.left - dx0, -sx0});
    int c1 = std::min({width, clip.right - dx0, src.width - sx0});
    if (c1 > c0) std::memcpy(to + dx0 + c0, from + sx0 + c0, static_cast<size_t>(c1 - c0) * 4);
  }
  return TRUE;
}

int SaveDC(HDC handle) {
  auto dc = FindDc(handle);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  const int n = static_cast<int>(dc->saved.size());
  const int index = level < 0 ? n + level : level - 1;
  if (index < 0 || index >= n) return FALSE;
  dc->state = dc->saved[index];
  dc->saved.resize(index);
  return TRUE;
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* previous) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.origin;
  dc->state.origin = POINT{x, y};
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC handle, int dx, int dy, POINT* previous) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.origin;
  dc->state.origin.x += dx;
  dc->state.origin.y += dy;
  return TRUE;
}

BOOL GetViewportOrgEx(HDC handle, POINT* origin) {
  auto dc = FindDc(handle);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.origin;
  return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Region r;
  r.rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return InsertObject(r);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  Region r;
  r.rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  r.ellipseW = std::min<int>(std::abs(ellipseWidth), r.rect.right - r.rect.left);
  r.ellipseH = std::min<int>(std::abs(ellipseHeight), r.rect.bottom - r.rect.top);
  return InsertObject(r);
}

int SelectClipRgn(HDC handle, HRGN region) {
  auto dc = FindDc(handle);
  if (!dc) return ERROR_REGION;
  if (!region) {
    dc->state.clip.reset();
    return SIMPLEREGION;
  }
  auto r = LookupRegion(region);
  if (!r) return ERROR_REGION;
  dc->state.clip = r->rect;  // rounded clips are kept as their bounding box
  return IsRectEmpty(&r->rect) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC handle, RECT* box) {
  auto dc = FindDc(handle);
  if (!dc || !box) return ERROR_REGION;
  RECT c = EffectiveClip(*dc);
  OffsetRect(&c, -dc->state.origin.x, -dc->state.origin.y);
  *box = c;
  return IsRectEmpty(&c) ? NULLREGION : SIMPLEREGION;
}

BOOL RectVisible(HDC handle, const RECT* rect) {
  auto dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  RECT device = *rect, clip = EffectiveClip(*dc), out;
  OffsetRect(&device, dc->state.origin.x, dc->state.origin.y);
  return IntersectRect(&out, &device, &clip);
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
  auto dc = FindDc(handle);
  if (!dc || !rect || !dc->bitmap) return FALSE;
  RECT r = *rect, clip = EffectiveClip(*dc);
  OffsetRect(&r, dc->state.origin.x, dc->state.origin.y);
  auto flip = [&](int x, int y) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    std::uint32_t& p = dc->bitmap->Row(y)[x];
    p = (p ^ 0x00FFFFFFu) | 0xFF000000u;
  };
  for (int x = r.left; x < r.right; x += 2) {
    flip(x, r.top);
    if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
  }
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    flip(r.left, y);
    if (r.right - 1 > r.left) flip(r.right - 1, y);
  }
  return TRUE;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Font f{*font};
  f.logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  return InsertObject(f);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // A face name longer than the field is cut, as Windows keeps only LF_FACESIZE - 1 units.
  for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&lf);
}

HBRUSH CreateSolidBrush(COLORREF color) { return InsertObject(Brush{color & 0xFFFFFF, false}); }

HBRUSH GetSysColorBrush(int index) {
  static HBRUSH window = InsertObject(Brush{RGB(255, 255, 255), true});
  static HBRUSH black = InsertObject(Brush{RGB(0, 0, 0), true});
  return index == COLOR_WINDOW ? window : black;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  auto dc = FindDc(handle);
  if (!dc || !rect || !dc->bitmap) return 0;
  COLORREF color = 0;
  {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    std::uintptr_t key = Key(brush);
    // COLOR_xxx + 1 passed as a brush means that system colour.
    if (key > 0 && key <= 31) key = Key(GetSysColorBrush(static_cast<int>(key) - 1));
    auto it = t.objects.find(key);
    if (it == t.objects.end() || !std::holds_alternative<Brush>(it->second)) return 0;
    color = std::get<Brush>(it->second).color;
  }
  const std::uint32_t pixel = 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
  RECT r = *rect, clip = EffectiveClip(*dc), out;
  OffsetRect(&r, dc->state.origin.x, dc->state.origin.y);
  if (!IntersectRect(&out, &r, &clip)) return 1;
  for (int y = out.top; y < out.bottom; ++y)
    std::fill(dc->bitmap->Row(y) + out.left, dc->bitmap->Row(y) + out.right, pixel);
  return 1;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a))
    *out = *b;
  else if (IsRectEmpty(b))
    *out = *a;
  else
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(out);
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(RECT* out, const RECT* in) {
  if (!out || !in) return FALSE;
  *out = *in;
  return TRUE;
}

}  // namespace win
