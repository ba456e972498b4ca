// Windows: creation and destruction in Windows order, window longs, text, parents and owners.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {
namespace {

thread_local LONG_PTR t_pendingDialogProc = 0;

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

}  // namespace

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

}  // namespace win
