// Window positions: z-order, SetWindowPos and its messages, show states, rectangles, hit testing.
#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {
namespace {

POINT ClientOriginForMove(const Window& w) {
  // WM_MOVE carries the client origin: screen for top-level windows, parent client for children.
  POINT p{w.rect.left, w.rect.top};
  if (!w.topLevel && w.parent) {
    if (auto parent = FindLocked(w.parent)) {
      p.x -= parent->rect.left;
      p.y -= parent->rect.top;
    }
  }
  return p;
}

}  // namespace

void RaiseLocked(HWND hwnd, bool topmost) {
  auto& g = Global();
  std::erase(g.zOrder, hwnd);
  auto pos = g.zOrder.begin();
  if (!topmost) {
    while (pos != g.zOrder.end()) {
      auto w = FindLocked(*pos);
      if (!w || !(w->exStyle & WS_EX_TOPMOST)) break;
      ++pos;
    }
  }
  g.zOrder.insert(pos, hwnd);
}

void SendSizeAndMove(const std::shared_ptr<Window>& w) {
  LPARAM size, move;
  WPARAM kind;
  {
    std::lock_guard guard(Global().lock);
    kind = w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED;
    size = w->iconic ? 0 : MAKELPARAM(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    const POINT origin = ClientOriginForMove(*w);
    move = MAKELPARAM(origin.x, origin.y);
    w->needSize = false;
  }
  CallProc(w, WM_SIZE, kind, size);
  CallProc(w, WM_MOVE, 0, move);
}

POINT WindowOrigin(const Window& w) {
  if (w.iconic) return POINT{kMinimizedPos, kMinimizedPos};
  return POINT{w.rect.left, w.rect.top};
}

HWND WindowAtLocked(POINT p) {
  auto& g = Global();
  for (HWND h : g.zOrder) {
    auto w = FindLocked(h);
    if (!w || !w->visible || w->iconic || w->messageOnly) continue;
    if (!PtInRect(&w->rect, p)) continue;
    const int x = p.x - w->rect.left, y = p.y - w->rect.top;
    if (w->region && !w->region->Contains(x, y)) continue;
    if (w->exStyle & WS_EX_LAYERED) {
      // Fully transparent pixels of a layered window let the mouse through.
      if (!w->picturePresent || !w->surface) continue;
      if (x >= w->surface->width || y >= w->surface->height) continue;
      if ((w->surface->Row(y)[x] >> 24) == 0) continue;
    }
    return h;
  }
  return nullptr;
}

void SetWindowPosInternal(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = Find(hwnd);
  if (!w) return;
  auto& g = Global();
  WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
  CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool show = false, hide = false, moved = false, sized = false, raised = false;
  RECT rect;
  {
    std::lock_guard guard(g.lock);
    if (!FindLocked(hwnd)) return;
    RECT r = w->rect;
    int nx = pos.x, ny = pos.y;
    if (!w->topLevel && w->parent) {
      if (auto parent = FindLocked(w->parent)) {
        nx += parent->rect.left;
        ny += parent->rect.top;
      }
    }
    if (!(pos.flags & SWP_NOMOVE) && (nx != r.left || ny != r.top)) {
      OffsetRect(&r, nx - r.left, ny - r.top);
      moved = true;
    }
    if (!(pos.flags & SWP_NOSIZE) && (pos.cx != r.right - r.left || pos.cy != r.bottom - r.top)) {
      r.right = r.left + pos.cx;
      r.bottom = r.top + pos.cy;
      sized = true;
    }
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
    w->rect = r;
    rect = r;
    if ((pos.flags & SWP_SHOWWINDOW) && !w->visible) {
      w->visible = show = true;
      if (!(w->exStyle & WS_EX_LAYERED)) {  // a painted window paints itself when it appears
        w->hasUpdate = true;
        w->update = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        w->queue->Wake();
      }
    }
    if ((pos.flags & SWP_HIDEWINDOW) && w->visible) {
      w->visible = false;
      hide = true;
    }
    if (!(pos.flags & SWP_NOZORDER) && w->topLevel) {
      if (pos.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (pos.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      if (pos.hwndInsertAfter == HWND_BOTTOM) {
        std::erase(g.zOrder, hwnd);
        g.zOrder.push_back(hwnd);
      } else {
        RaiseLocked(hwnd, (w->exStyle & WS_EX_TOPMOST) != 0);
        raised = true;
      }
    }
    if (sized && !(w->exStyle & WS_EX_LAYERED) && w->surface) {
      // A painted window keeps what fits of its picture and repaints the rest.
      auto fresh = std::make_shared<Bitmap>();
      fresh->width = std::max<int>(r.right - r.left, 1);
      fresh->height = std::max<int>(r.bottom - r.top, 1);
      fresh->storage.assign(static_cast<size_t>(fresh->width) * fresh->height, 0);
      for (int yy = 0; yy < std::min(fresh->height, w->surface->height); ++yy)
        std::memcpy(fresh->Row(yy), w->surface->Row(yy),
                    static_cast<size_t>(std::min(fresh->width, w->surface->width)) * 4);
      w->surface = fresh;
      w->hasUpdate = true;
      w->update = RECT{0, 0, fresh->width, fresh->height};
    }
  }
  const bool onScreen = w->topLevel && !w->messageOnly;
  if (onScreen) {
    if (hide) Display().Hide(hwnd);
    if (moved || sized) Display().Move(hwnd, rect);
    if (show && !w->iconic) {
      Display().Show(hwnd, rect, (w->exStyle & WS_EX_LAYERED) != 0);
      PresentWindow(w);
    }
    if (raised && w->visible && !w->iconic) Display().Raise(hwnd);
  }
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void MoveWindowBy(HWND hwnd, POINT delta) {
  auto w = Find(hwnd);
  if (!w) return;
  RECT r;
  {
    std::lock_guard guard(Global().lock);
    r = w->rect;
  }
  SetWindowPosInternal(hwnd, nullptr, r.left + delta.x, r.top + delta.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

BOOL IsIconic(HWND hwnd) {
  std::lock_guard guard(Global().lock);
  auto w = FindLocked(hwnd);
  return w && w->iconic;
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto w = ValidWindow(hwnd);
  if (!w) return FALSE;
  auto& g = Global();
  bool wasVisible, wasIconic;
  {
    std::lock_guard guard(g.lock);
    wasVisible = w->visible;
    wasIconic = w->iconic;
  }
  const bool topLevel = w->topLevel && !w->messageOnly;
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) break;
      CallProc(w, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      {
        std::lock_guard guard(g.lock);
        if (g.foreground == hwnd) g.foreground = nullptr;
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: {
      if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
      if (wasIconic && wasVisible) break;
      {
        std::lock_guard guard(g.lock);
        w->visible = true;
        w->iconic = true;
        if (g.foreground == hwnd) g.foreground = nullptr;
        if (g.capture == hwnd) g.capture = nullptr;
      }
      if (topLevel && wasVisible) Display().Minimize(hwnd);
      WINDOWPOS pos{hwnd,
                    nullptr,
                    kMinimizedPos,
                    kMinimizedPos,
                    GetSystemMetrics(SM_CXMINIMIZED),
                    GetSystemMetrics(SM_CYMINIMIZED),
                    SWP_NOZORDER | SWP_NOACTIVATE | (wasVisible ? 0u : SWP_SHOWWINDOW)};
      CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
      break;
    }
    default: {  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWNA, SW_SHOWNOACTIVATE
      const bool restore =
          wasIconic && (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWNOACTIVATE);
      if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
      if (restore) {
        RECT r;
        {
          std::lock_guard guard(g.lock);
          w->iconic = false;
          w->visible = true;
          r = w->rect;
        }
        if (topLevel) {
          Display().Show(hwnd, r, (w->exStyle & WS_EX_LAYERED) != 0);
          PresentWindow(w);
        }
        WINDOWPOS pos{hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE};
        CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
      } else if (!wasVisible) {
        SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->exStyle & WS_EX_NOACTIVATE) &&
          Find(hwnd) && !IsIconic(hwnd))
        SetForegroundWindow(hwnd);
      break;
    }
  }
  return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = ValidWindow(hwnd);
  if (!w) return FALSE;
  SetWindowPosInternal(hwnd, insertAfter, x, y, cx, cy, flags);
  if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && w->topLevel && IsWindowVisible(hwnd)) SetForegroundWindow(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto w = ValidWindow(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard guard(Global().lock);
  if (w->iconic) {
    *rect = RECT{kMinimizedPos, kMinimizedPos, kMinimizedPos + GetSystemMetrics(SM_CXMINIMIZED),
                 kMinimizedPos + GetSystemMetrics(SM_CYMINIMIZED)};
  } else {
    *rect = w->rect;
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto w = ValidWindow(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard guard(Global().lock);
  // Windows here have no frame: the client area is the whole window.
  *rect = w->iconic ? RECT{} : RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  auto w = ValidWindow(hwnd);
  if (!w || !point) return FALSE;
  std::lock_guard guard(Global().lock);
  const POINT o = WindowOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  auto w = ValidWindow(hwnd);
  if (!w || !point) return FALSE;
  std::lock_guard guard(Global().lock);
  const POINT o = WindowOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  auto w = ValidWindow(hwnd);
  if (!w) return FALSE;
  std::optional<Region> r;
  if (region) {
    r = backend::LookupRegion(region);
    if (!r) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DeleteObject(region);  // the system owns it now
  }
  {
    std::lock_guard guard(Global().lock);
    w->region = r;
  }
  if (redraw) PresentWindow(w);
  return TRUE;
}

}  // namespace win
