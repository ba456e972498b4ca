// The machine's screen (metrics, work area, the one monitor), cursors, painting and the
// layered update.
#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend {
// Other parameters of SystemParametersInfoW (the wallpaper, in linux/wallpaper/) are answered
// here; false for an action nobody knows, which then fails with ERROR_INVALID_PARAMETER.
bool OtherSystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni, BOOL* result);
}  // namespace win::backend

namespace win::backend::user {
namespace {

MachineConfig Screen() {
  if (auto* m = Machine::Current()) return m->Config();
  return MachineConfig{};
}

const HMONITOR kPrimaryMonitor = reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x10001));

constexpr std::uintptr_t kCursorBase = 0xC0000;
HCURSOR StockCursor(std::uintptr_t id) { return reinterpret_cast<HCURSOR>(kCursorBase + id); }

std::shared_ptr<Bitmap> EnsureSurface(Window& w) {
  const int cw = std::max<int>(w.rect.right - w.rect.left, 1), ch = std::max<int>(w.rect.bottom - w.rect.top, 1);
  if (!w.surface || w.surface->width != cw || w.surface->height != ch) {
    auto b = std::make_shared<Bitmap>();
    b->width = cw;
    b->height = ch;
    b->storage.assign(static_cast<size_t>(cw) * ch, 0);
    w.surface = b;
  }
  return w.surface;
}

}  // namespace

int CursorIdOf(HCURSOR cursor) {
  const auto v = reinterpret_cast<std::uintptr_t>(cursor);
  return v > kCursorBase && v < kCursorBase + 0x10000 ? static_cast<int>(v - kCursorBase) : 0;
}

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Screen().screenWidth;
    case SM_CYSCREEN: return Screen().screenHeight;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 28;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni) {
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!pvParam) break;
      const auto& a = Screen().workArea;
      *static_cast<RECT*>(pvParam) = RECT{a.left, a.top, a.right, a.bottom};
      return TRUE;
    }
    case SPI_GETMOUSEHOVERTIME:
      if (!pvParam) break;
      *static_cast<UINT*>(pvParam) = 400;
      return TRUE;
    default: {
      BOOL result = FALSE;
      if (backend::OtherSystemParametersInfo(action, uiParam, pvParam, winIni, &result)) return result;
      break;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (flags == MONITOR_DEFAULTTONULL && !PtInRect(&screen, point)) return nullptr;
  return kPrimaryMonitor;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, out;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : kPrimaryMonitor;
  if (flags == MONITOR_DEFAULTTONULL && !IntersectRect(&out, &r, &screen)) return nullptr;
  return kPrimaryMonitor;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != kPrimaryMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &info->rcWork, 0);
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // only the system cursors exist here
    return nullptr;
  }
  const auto id = reinterpret_cast<std::uintptr_t>(name);
  switch (id) {
    case 32512:
    case 32513:
    case 32514:
    case 32515:
    case 32649: return StockCursor(id);
    default: SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); return nullptr;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& g = Global();
  HCURSOR previous;
  HWND under;
  {
    std::lock_guard guard(g.lock);
    previous = std::exchange(g.currentCursor, cursor);
    under = g.capture ? g.capture : WindowAtLocked(g.cursor);
  }
  if (previous != cursor && under) backend::Display().SetCursorShape(under, CursorIdOf(cursor));
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard guard(Global().lock);
  return Global().currentCursor;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  std::vector<std::shared_ptr<Window>> targets;
  if (!hwnd) {
    for (auto& [k, w] : g.windows) targets.push_back(w);
  } else if (auto w = FindLocked(hwnd)) {
    targets.push_back(w);
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (auto& w : targets) {
    RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}, r = client;
    if (rect && hwnd) IntersectRect(&r, rect, &client);
    if (IsRectEmpty(&r)) continue;
    if (w->hasUpdate)
      UnionRect(&w->update, &w->update, &r);
    else
      w->update = r;
    w->hasUpdate = true;
    w->queue->changed |= QS_PAINT;
    w->queue->Wake();
  }
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  RECT covered;
  if (!rect || (UnionRect(&covered, rect, &w->update) && EqualRect(&covered, rect))) w->hasUpdate = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool paint;
  {
    std::lock_guard guard(Global().lock);
    paint = w->hasUpdate && w->visible && !(w->exStyle & WS_EX_LAYERED);
  }
  if (paint) CallProc(w, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  auto w = Find(hwnd);
  if (!w || !ps) return nullptr;
  std::shared_ptr<backend::Bitmap> surface;
  {
    std::lock_guard guard(Global().lock);
    ps->rcPaint = w->hasUpdate ? w->update : RECT{};
    w->hasUpdate = false;
    surface = EnsureSurface(*w);
  }
  ps->hdc = backend::CreateDcOnBitmap(surface, true);
  ps->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  backend::ReleaseWindowDc(ps->hdc);
  if (auto w = Find(hwnd)) PresentWindow(w);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    // The screen: a reference for compatible DCs; drawing on it shows nothing.
    auto b = std::make_shared<backend::Bitmap>();
    b->width = b->height = 1;
    b->storage.assign(1, 0);
    return backend::CreateDcOnBitmap(b, true);
  }
  auto w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::shared_ptr<backend::Bitmap> surface;
  {
    std::lock_guard guard(Global().lock);
    surface = EnsureSurface(*w);
  }
  return backend::CreateDcOnBitmap(surface, true);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!backend::ReleaseWindowDc(dc)) return 0;
  if (hwnd) {
    auto w = Find(hwnd);
    if (w && !(w->exStyle & WS_EX_LAYERED)) PresentWindow(w);
  }
  return 1;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* position, const SIZE* size, HDC sourceDc,
                         const POINT* sourcePoint, COLORREF colorKey, const BLENDFUNCTION* blend, DWORD flags) {
  auto w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(w->exStyle & WS_EX_LAYERED) || (size && (size->cx <= 0 || size->cy <= 0)) ||
      (flags & ~(ULW_ALPHA | ULW_COLORKEY | ULW_OPAQUE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT current;
  GetWindowRect(hwnd, &current);
  const bool iconic = IsIconic(hwnd);
  if (iconic) {
    std::lock_guard guard(Global().lock);
    current = w->rect;
  }
  const int width = size ? size->cx : current.right - current.left;
  const int height = size ? size->cy : current.bottom - current.top;
  std::shared_ptr<backend::Bitmap> picture;
  if (sourceDc) {
    auto source = backend::DcBitmap(sourceDc);
    POINT origin;
    GetViewportOrgEx(sourceDc, &origin);
    const POINT from{(sourcePoint ? sourcePoint->x : 0) + origin.x, (sourcePoint ? sourcePoint->y : 0) + origin.y};
    if (!source || from.x < 0 || from.y < 0 || from.x + width > source->width || from.y + height > source->height) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    picture = std::make_shared<backend::Bitmap>();
    picture->width = width;
    picture->height = height;
    picture->storage.resize(static_cast<size_t>(width) * height);
    const BYTE alpha = blend ? blend->SourceConstantAlpha : 255;
    const bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    const std::uint32_t key = ((colorKey & 0xFF) << 16) | (colorKey & 0xFF00) | ((colorKey >> 16) & 0xFF);
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* in = source->Row(from.y + y) + from.x;
      std::uint32_t* out = picture->Row(y);
      if (perPixel && alpha == 255 && !(flags & (ULW_COLORKEY | ULW_OPAQUE))) {
        std::memcpy(out, in, static_cast<size_t>(width) * 4);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        std::uint32_t p = in[x];
        if ((flags & ULW_COLORKEY) && (p & 0xFFFFFF) == key) {
          out[x] = 0;
          continue;
        }
        if (flags & ULW_OPAQUE) {
          out[x] = p | 0xFF000000u;
          continue;
        }
        std::uint32_t a = perPixel ? (p >> 24) : 255u;
        if (!(flags & ULW_ALPHA)) a = 255;
        const std::uint32_t scale = (flags & ULW_ALPHA) ? alpha : 255u;
        auto mul = [&](std::uint32_t c) { return (c * scale + 127) / 255; };
        std::uint32_t b = p & 0xFF, gch = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        if (!perPixel) {  // straight colours: premultiply by the constant alpha
          a = mul(a);
          b = (b * a + 127) / 255;
          gch = (gch * a + 127) / 255;
          r = (r * a + 127) / 255;
        } else {
          a = mul(a);
          b = mul(b);
          gch = mul(gch);
          r = mul(r);
        }
        out[x] = (a << 24) | (r << 16) | (gch << 8) | b;
      }
    }
  }
  const bool moved = position && (position->x != current.left || position->y != current.top);
  const bool sized = width != current.right - current.left || height != current.bottom - current.top;
  if ((moved || sized) && !iconic) {
    SetWindowPosInternal(hwnd, nullptr, position ? position->x : current.left, position ? position->y : current.top,
                         width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE));
  }
  {
    std::lock_guard guard(Global().lock);
    if (!FindLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (picture) w->surface = picture;
    if (w->surface) w->picturePresent = true;
  }
  PresentWindow(w);
  return TRUE;
}

}  // namespace win
