// Focus and input: foreground and active windows, keyboard focus, capture, mouse tracking, key state.
#include <algorithm>

#include "platform/error.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win {
using namespace win::backend;
using namespace win::backend::user;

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
