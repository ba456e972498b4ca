// Window classes and windows: creation and destruction in Windows order, geometry, show
// states, window longs, text, activation, capture and mouse tracking.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {
namespace {

constexpr int kMinimizedPos = -32000;

thread_local LONG_PTR t_pendingDialogProc = 0;

std::u16string NameOf(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name))
    return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(name)));
  return std::u16string(name);
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  auto& g = Global();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, c] : g.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = g.classes.find(UpperName(name));
  return it == g.classes.end() ? nullptr : it->second;
}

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

void DestroyRecursive(const std::shared_ptr<Window>& w);

void FinishDestroy(const std::shared_ptr<Window>& w) {
  auto& g = Global();
  CallProc(w, WM_NCDESTROY, 0, 0);
  bool published;
  {
    std::lock_guard guard(g.lock);
    g.windows.erase(reinterpret_cast<std::uintptr_t>(w->hwnd));
    std::erase(g.zOrder, w->hwnd);
    std::erase_if(w->queue->timers, [&](const Timer& t) { return t.hwnd == w->hwnd; });
    std::erase_if(w->queue->posted, [&](const QueuedMessage& m) { return m.msg.hwnd == w->hwnd; });
    if (g.tracking.hwnd == w->hwnd) g.tracking = {};
    if (g.clientUnderMouse == w->hwnd) g.clientUnderMouse = nullptr;
    if (g.lastDownHwnd == w->hwnd) g.lastDownHwnd = nullptr;
    if (w->cls) --w->cls->windows;
    published = w->topLevel && !w->messageOnly;
  }
  if (published) {
    UnpublishWindow(w->hwnd);
    Display().Destroy(w->hwnd);
  }
}

void DestroyRecursive(const std::shared_ptr<Window>& w) {
  auto& g = Global();
  std::vector<std::shared_ptr<Window>> owned, children;
  HWND lostCapture = nullptr;
  {
    std::lock_guard guard(g.lock);
    w->destroying = true;
    for (auto& [key, other] : g.windows) {
      if (other == w || other->destroying) continue;
      if (other->owner == w->hwnd && other->threadId == w->threadId) owned.push_back(other);
      if (other->parent == w->hwnd && !other->topLevel) children.push_back(other);
    }
    if (g.capture == w->hwnd) {
      g.capture = nullptr;
      lostCapture = w->hwnd;
    }
    if (g.foreground == w->hwnd) g.foreground = nullptr;
    if (g.focus == w->hwnd) g.focus = nullptr;
  }
  for (auto& o : owned) DestroyRecursive(o);
  if (lostCapture) {
    Display().Grab(lostCapture, false);
    CallProc(w, WM_CAPTURECHANGED, 0, 0);
  }
  bool wasVisible;
  {
    std::lock_guard guard(g.lock);
    wasVisible = w->visible;
  }
  if (wasVisible)
    SetWindowPosInternal(w->hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  CallProc(w, WM_DESTROY, 0, 0);
  for (auto& c : children) {
    {
      std::lock_guard guard(g.lock);
      c->destroying = true;
    }
    CallProc(c, WM_DESTROY, 0, 0);
  }
  for (auto& c : children) FinishDestroy(c);
  FinishDestroy(w);
}

bool SameThreadOrFail(const std::shared_ptr<Window>& w) {
  if (w->threadId == CurrentThreadId()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

std::shared_ptr<Window> ValidWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

}  // namespace

std::u16string UpperName(std::u16string_view name) {
  std::u16string upper(name);
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper;
}

bool IsLocalHwnd(HWND hwnd) {
  const auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  return (v >> 20) == CurrentProcessId() && (v & 0xFFFFF) != 0;
}

DWORD ProcessOfHwnd(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd) >> 20); }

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

void PresentWindow(const std::shared_ptr<Window>& w) {
  RECT rect;
  std::shared_ptr<Bitmap> picture;
  bool layered;
  {
    std::lock_guard guard(Global().lock);
    if (!w->topLevel || w->messageOnly || !w->visible || w->iconic || !w->surface) return;
    layered = (w->exStyle & WS_EX_LAYERED) != 0;
    if (layered && !w->picturePresent) return;
    rect = w->rect;
    picture = w->surface;
  }
  Display().Present(w->hwnd, rect, picture->storage.data(), picture->width, picture->height, layered);
}

LONG_PTR PendingDialogProcForCreate(LONG_PTR proc) { return std::exchange(t_pendingDialogProc, proc); }

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
      wc->cbWndExtra > 40000 || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& g = Global();
  std::lock_guard guard(g.lock);
  const std::u16string key = UpperName(NameOf(wc->lpszClassName));
  if (g.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = NameOf(wc->lpszClassName);
  c->atom = g.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->icon = wc->hIcon;
  g.classes.emplace(key, c);
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  g.classes.erase(UpperName(c->name));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto c = FindClassLocked(className);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->hIcon = c->icon;
  out->lpszClassName = className;
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
  auto w = ValidWindow(hwnd);
  if (!w || !buffer || capacity <= 0) return 0;
  const std::u16string& name = w->cls->name;
  const int n = std::min<int>(static_cast<int>(name.size()), capacity - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

std::uintptr_t GetClassLongPtrW(HWND hwnd, int index) {
  auto w = ValidWindow(hwnd);
  if (!w) return 0;
  if (index == GCLP_HCURSOR) return reinterpret_cast<std::uintptr_t>(w->cls->cursor);
  if (index == GCLP_HBRBACKGROUND) return reinterpret_cast<std::uintptr_t>(w->cls->background);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  auto& g = Global();
  auto queue = CurrentQueue();
  const LONG_PTR dialogProc = PendingDialogProcForCreate(0);
  auto w = std::make_shared<Window>();
  {
    std::lock_guard guard(g.lock);
    w->cls = FindClassLocked(className);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->messageOnly = parent == HWND_MESSAGE;
    std::shared_ptr<Window> parentWindow;
    if (parent && !w->messageOnly) {
      parentWindow = FindLocked(parent);
      if (!parentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    const bool child = (style & WS_CHILD) && parentWindow;
    if ((style & WS_CHILD) && !parentWindow && !w->messageOnly) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a child needs a parent
      return nullptr;
    }
    w->topLevel = !child;
    if (child)
      w->parent = parent;
    else if (parentWindow)
      w->owner = parentWindow->topLevel ? parent : parentWindow->owner;
    const bool popup = (style & WS_POPUP) || child;
    if (x == CW_USEDEFAULT) x = y = popup ? 0 : 32;
    if (width == CW_USEDEFAULT) {
      width = popup ? 0 : GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
      height = popup ? 0 : GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (child) {
      x += parentWindow->rect.left;
      y += parentWindow->rect.top;
    }
    w->rect = RECT{x, y, x + width, y + height};
    std::uintptr_t value;
    do {
      g.nextWindow = (g.nextWindow + 1) & 0xFFFFF;
      value = (static_cast<std::uintptr_t>(CurrentProcessId()) << 20) | g.nextWindow;
    } while (g.nextWindow == 0 || g.windows.count(value));
    w->hwnd = reinterpret_cast<HWND>(value);
    w->proc = w->cls->proc;
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    w->exStyle = exStyle;
    w->instance = instance;
    w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->extra.assign(static_cast<size_t>(w->cls->wndExtra), 0);
    w->threadId = CurrentThreadId();
    w->queue = queue;
    if (dialogProc) {
      w->isDialog = true;
      w->dlgProc = dialogProc;
    }
    ++w->cls->windows;
    g.windows.emplace(value, w);
    if (w->topLevel && !w->messageOnly) RaiseLocked(w->hwnd, (exStyle & WS_EX_TOPMOST) != 0);
  }
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    FinishDestroy(w);
    return nullptr;
  }
  RECT calc = w->rect;
  CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  if (w->topLevel && !w->messageOnly) {
    EnsureQueueSocket(*queue);
    PublishWindow(*w, *queue);
  }
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (Find(w->hwnd)) DestroyWindow(w->hwnd);
    return nullptr;
  }
  if (!Find(w->hwnd)) return nullptr;
  bool needSize;
  {
    std::lock_guard guard(g.lock);
    needSize = w->needSize;
  }
  if (needSize) SendSizeAndMove(w);
  if ((style & WS_VISIBLE) && Find(w->hwnd)) ShowWindow(w->hwnd, SW_SHOW);
  return Find(w->hwnd) ? w->hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = ValidWindow(hwnd);
  if (!w || !SameThreadOrFail(w)) return FALSE;
  {
    std::lock_guard guard(Global().lock);
    if (w->destroying) return TRUE;
  }
  DestroyRecursive(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (!IsLocalHwnd(hwnd)) return IsForeignWindowAlive(hwnd);
  auto w = Find(hwnd);
  return w != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  // Visible only when it and all its parents are.
  for (auto w = FindLocked(hwnd); w; w = w->parent ? FindLocked(w->parent) : nullptr)
    if (!w->visible) return FALSE;
  return FindLocked(hwnd) != nullptr;
}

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

HWND GetParent(HWND hwnd) {
  auto w = ValidWindow(hwnd);
  if (!w) return nullptr;
  return w->topLevel ? w->owner : w->parent;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  auto w = ValidWindow(hwnd);
  if (!w || relation != GW_OWNER) return nullptr;
  return w->owner;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = ValidWindow(hwnd);
  if (!w) return 0;
  std::lock_guard guard(Global().lock);
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->topLevel ? w->owner : w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  if (w->isDialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER))
    return index == DWLP_MSGRESULT ? w->dlgMsgResult : index == DWLP_DLGPROC ? w->dlgProc : w->dlgUser;
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = ValidWindow(hwnd);
  if (!w) return 0;
  if (!SameThreadOrFail(w) && index != GWLP_USERDATA) return 0;
  auto& g = Global();
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss;
    {
      std::lock_guard guard(g.lock);
      ss.styleOld = index == GWL_STYLE ? w->style | (w->visible ? WS_VISIBLE : 0) : w->exStyle;
    }
    ss.styleNew = static_cast<DWORD>(value);
    CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard guard(g.lock);
      if (index == GWL_STYLE) {
        w->style = ss.styleNew & ~(WS_VISIBLE | WS_MINIMIZE);  // ShowWindow owns those bits
      } else {
        const bool wasLayered = w->exStyle & WS_EX_LAYERED;
        w->exStyle = ss.styleNew;
        // A window that becomes layered shows nothing until its first layered update.
        if (wasLayered != ((w->exStyle & WS_EX_LAYERED) != 0)) w->picturePresent = false;
      }
    }
    CallProc(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG_PTR>(ss.styleOld);
  }
  std::lock_guard guard(g.lock);
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(std::exchange(w->proc, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(std::exchange(w->instance, reinterpret_cast<HINSTANCE>(value)));
    case GWLP_ID: return std::exchange(w->id, value);
    case GWLP_USERDATA: return std::exchange(w->userData, value);
    case GWLP_HWNDPARENT:
      if (w->topLevel) return reinterpret_cast<LONG_PTR>(std::exchange(w->owner, reinterpret_cast<HWND>(value)));
      break;
    default: break;
  }
  if (w->isDialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER)) {
    LONG_PTR& slot = index == DWLP_MSGRESULT ? w->dlgMsgResult : index == DWLP_DLGPROC ? w->dlgProc : w->dlgUser;
    return std::exchange(slot, value);
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR old;
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  LONG_PTR v = value;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) v = static_cast<LONG_PTR>(static_cast<DWORD>(value));
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, v));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!ValidWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (!ValidWindow(hwnd)) return 0;
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (hwnd && !IsLocalHwnd(hwnd)) {
    if (!IsForeignWindowAlive(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (processId) *processId = ProcessOfHwnd(hwnd);
    return ForeignWindowThread(hwnd);
  }
  auto w = ValidWindow(hwnd);
  if (!w) return 0;
  if (processId) *processId = CurrentProcessId();
  return w->threadId;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = ValidWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard guard(Global().lock);
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled;
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard guard(Global().lock);
  auto w = FindLocked(hwnd);
  return w && !(w->style & WS_DISABLED);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string cls = className ? UpperName(NameOf(className)) : std::u16string();
  std::u16string title = windowName ? std::u16string(windowName) : std::u16string();
  {
    auto& g = Global();
    std::lock_guard guard(g.lock);
    for (HWND h : g.zOrder) {
      auto w = FindLocked(h);
      if (!w || w->destroying) continue;
      if (className && UpperName(w->cls->name) != cls) continue;
      if (windowName && w->text != title) continue;
      return h;
    }
  }
  return FindForeignWindow(className ? &cls : nullptr, windowName ? &title : nullptr);
}

HWND GetForegroundWindow() {
  std::lock_guard guard(Global().lock);
  return Global().foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
  auto w = ValidWindow(hwnd);
  if (!w) return FALSE;
  auto& g = Global();
  HWND previous;
  {
    std::lock_guard guard(g.lock);
    HWND top = hwnd;
    while (auto tw = FindLocked(top)) {
      if (tw->topLevel) break;
      top = tw->parent;
    }
    w = FindLocked(top);
    if (!w) return FALSE;
    previous = std::exchange(g.foreground, w->hwnd);
    g.focus = w->hwnd;
    RaiseLocked(w->hwnd, (w->exStyle & WS_EX_TOPMOST) != 0);
  }
  bool onScreen;
  {
    std::lock_guard guard(g.lock);
    onScreen = w->visible && !w->iconic;
  }
  if (onScreen) Display().Raise(w->hwnd);
  if (previous != w->hwnd) {
    auto old = Find(previous);
    if (old && old->threadId == CurrentThreadId())
      CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w->hwnd));
    if (w->threadId == CurrentThreadId()) CallProc(w, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  }
  return TRUE;
}

HWND GetActiveWindow() {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(g.foreground);
  return w && w->threadId == CurrentThreadId() ? w->hwnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND previous = GetActiveWindow();
  if (!SetForegroundWindow(hwnd)) return nullptr;
  return previous;
}

HWND SetFocus(HWND hwnd) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  if (hwnd && !FindLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return std::exchange(g.focus, hwnd);
}

HWND GetFocus() {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(g.focus);
  return w && w->threadId == CurrentThreadId() ? w->hwnd : nullptr;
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

HWND SetCapture(HWND hwnd) {
  auto w = ValidWindow(hwnd);
  if (!w) return nullptr;
  auto& g = Global();
  HWND previous;
  {
    std::lock_guard guard(g.lock);
    previous = std::exchange(g.capture, hwnd);
  }
  if (previous != hwnd) {
    if (auto old = Find(previous)) {
      Display().Grab(previous, false);
      if (old->threadId == CurrentThreadId())
        CallProc(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
      else
        PostMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    Display().Grab(hwnd, true);
  }
  auto old = Find(previous);
  return old && old->threadId == CurrentThreadId() ? previous : nullptr;
}

BOOL ReleaseCapture() {
  auto& g = Global();
  HWND previous;
  {
    std::lock_guard guard(g.lock);
    auto w = FindLocked(g.capture);
    if (!w || w->threadId != CurrentThreadId()) return TRUE;
    previous = std::exchange(g.capture, nullptr);
  }
  Display().Grab(previous, false);
  if (auto old = Find(previous)) CallProc(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(g.capture);
  return w && w->threadId == CurrentThreadId() ? w->hwnd : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(tme->hwndTrack);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto& t = g.tracking;
  if (tme->dwFlags & TME_CANCEL) {
    if (t.hwnd == tme->hwndTrack) {
      t.flags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
      if (!t.flags) t = {};
    }
    return TRUE;
  }
  if (g.clientUnderMouse != tme->hwndTrack) {
    // Not over the window: the leave notice comes at once and nothing is tracked.
    if (tme->dwFlags & TME_LEAVE)
      PostLocked(*w->queue, MSG{tme->hwndTrack, WM_MOUSELEAVE, 0, 0, TickCount(), g.cursor});
    return TRUE;
  }
  if (t.hwnd != tme->hwndTrack) t = {};
  t.hwnd = tme->hwndTrack;
  t.flags |= tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_HOVER) {
    t.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : std::max<DWORD>(tme->dwHoverTime, USER_TIMER_MINIMUM);
    t.anchor = g.cursor;
    t.hoverDue = Clock::now() + std::chrono::milliseconds(t.hoverTime);
    w->queue->Wake();
  }
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  std::lock_guard guard(Global().lock);
  *point = Global().cursor;
  return TRUE;
}

short GetAsyncKeyState(int key) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  const bool down = (key == VK_LBUTTON && g.lButton) || (key == VK_RBUTTON && g.rButton);
  return down ? static_cast<short>(0x8000) : 0;
}

short GetKeyState(int key) {
  auto q = CurrentQueue();
  std::lock_guard guard(Global().lock);
  const bool down =
      (key == VK_LBUTTON && (q->keyState & MK_LBUTTON)) || (key == VK_RBUTTON && (q->keyState & MK_RBUTTON));
  return down ? static_cast<short>(0x8000) : 0;
}

UINT GetDoubleClickTime() { return 500; }

}  // namespace win
