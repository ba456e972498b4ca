// Message queues: posting, sending across threads, retrieval with filters, timers, quit,
// hover tracking and the turning of raw input into window messages.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/linux/sync/wait.h"
#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {
namespace {

constexpr size_t kMaxPostedMessages = 10000;  // the per-queue quota of Windows

void ThreadExiting(const std::shared_ptr<ThreadQueue>& q);

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) ThreadExiting(queue);
  }
};
thread_local QueueHolder t_queue;

// Windows of a finished thread are gone; whoever waits on its queue is released.
void ThreadExiting(const std::shared_ptr<ThreadQueue>& q) {
  auto& g = Global();
  std::vector<std::shared_ptr<Window>> dead;
  {
    std::lock_guard guard(g.lock);
    q->alive = false;
    g.queues.erase(q->threadId);
    for (auto it = g.windows.begin(); it != g.windows.end();) {
      if (it->second->queue == q) {
        dead.push_back(it->second);
        it = g.windows.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& w : dead) {
      std::erase(g.zOrder, w->hwnd);
      if (g.capture == w->hwnd) g.capture = nullptr;
      if (g.foreground == w->hwnd) g.foreground = nullptr;
      if (g.focus == w->hwnd) g.focus = nullptr;
      if (g.tracking.hwnd == w->hwnd) g.tracking = {};
      if (w->cls) --w->cls->windows;
    }
    for (auto& sent : q->sent) {
      sent->done.store(true, std::memory_order_release);
      if (sent->sender) sent->sender->Wake();
    }
    q->sent.clear();
    q->posted.clear();
    q->timers.clear();
  }
  for (auto& w : dead) {
    if (w->topLevel && !w->messageOnly) {
      UnpublishWindow(w->hwnd);
      Display().Destroy(w->hwnd);
    }
  }
}

bool InRange(UINT message, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  if (min > max) return true;
  return message >= min && message <= max;
}

bool HwndMatches(HWND msgHwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return msgHwnd == nullptr;
  if (msgHwnd == filter) return true;
  // Children of the filter window count as the filter window.
  auto& g = Global();
  for (HWND h = msgHwnd; h;) {
    auto it = g.windows.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == g.windows.end()) return false;
    h = it->second->parent;
    if (h == filter) return true;
  }
  return false;
}

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// Turns one raw event into the message the window sees. Runs on the window's thread and may
// call its procedure (hit test, cursor).
std::optional<MSG> TranslateRaw(HWND target, const RawInput& in) {
  auto& g = Global();
  auto w = Find(target);
  if (!w) return std::nullopt;
  MSG out;
  out.hwnd = target;
  out.time = TickCount();
  out.pt = in.screen;
  if (!IsMouseMessage(in.message)) {
    out.message = in.message;
    out.wParam = in.keys;
    out.lParam = in.keyData;
    return out;
  }
  HWND capture;
  {
    std::lock_guard guard(g.lock);
    capture = g.capture;
    w->queue->keyState = in.keys;
  }
  if (capture && capture != target) {
    auto c = Find(capture);
    if (c && c->threadId == w->threadId) w = c;
  }
  LRESULT hit = HTCLIENT;
  if (capture != w->hwnd) {
    hit = CallProc(w, WM_NCHITTEST, 0, MAKELPARAM(in.screen.x, in.screen.y));
    if (!Find(w->hwnd)) return std::nullopt;
    CallProc(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->hwnd),
             MAKELPARAM(static_cast<int>(hit), static_cast<int>(in.message)));
    if (!Find(w->hwnd)) return std::nullopt;
  }
  std::lock_guard guard(g.lock);
  UpdateTrackingLocked(hit == HTCLIENT ? w->hwnd : nullptr, in.screen);
  out.hwnd = w->hwnd;
  if (hit == HTCLIENT) {
    const POINT origin = WindowOrigin(*w);
    out.message = in.message;
    out.wParam = in.keys;
    out.lParam = MAKELPARAM(in.screen.x - origin.x, in.screen.y - origin.y);
    if (in.message == WM_LBUTTONDOWN || in.message == WM_RBUTTONDOWN) {
      const auto now = Clock::now();
      const bool dbl = (w->cls->style & CS_DBLCLKS) && g.lastDownHwnd == w->hwnd && g.lastDownMsg == in.message &&
                       now - g.lastDownTime <= std::chrono::milliseconds(GetDoubleClickTime()) &&
                       std::abs(in.screen.x - g.lastDownPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                       std::abs(in.screen.y - g.lastDownPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      if (dbl) {
        out.message = in.message + 2;  // WM_xBUTTONDBLCLK
        g.lastDownHwnd = nullptr;
      } else {
        g.lastDownHwnd = w->hwnd;
        g.lastDownMsg = in.message;
        g.lastDownTime = now;
        g.lastDownPoint = in.screen;
      }
    }
  } else {
    if (in.message > WM_RBUTTONDBLCLK) return std::nullopt;  // no non-client form
    out.message = in.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out.wParam = static_cast<WPARAM>(hit);
    out.lParam = MAKELPARAM(in.screen.x, in.screen.y);
    g.lastDownHwnd = nullptr;
  }
  return out;
}

// One retrieval step: the next message that passes the filter, in Windows order (posted and
// input, quit, paint, timers, hover). Sent messages were handled before.
bool Fetch(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  auto& g = Global();
  PumpIncoming(q);
  std::unique_lock lock(g.lock);
  q.changed = 0;
rescan:
  for (size_t i = 0; i < q.posted.size(); ++i) {
    QueuedMessage& item = q.posted[i];
    if (!HwndMatches(item.msg.hwnd, filter)) continue;
    if (item.raw) {
      const UINT m = item.input.message;
      const bool mayMatch = InRange(m, min, max) ||
                            (IsMouseMessage(m) && InRange(m - WM_MOUSEMOVE + WM_NCMOUSEMOVE, min, max)) ||
                            (IsMouseMessage(m) && InRange(m + 2, min, max));
      if (!mayMatch) continue;
      QueuedMessage raw = item;
      q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
      lock.unlock();
      auto translated = TranslateRaw(raw.msg.hwnd, raw.input);
      lock.lock();
      if (translated) {
        QueuedMessage done;
        done.msg = *translated;
        q.posted.insert(q.posted.begin() + static_cast<std::ptrdiff_t>(std::min(i, q.posted.size())), done);
      }
      goto rescan;
    }
    if (!InRange(item.msg.message, min, max)) continue;
    *out = item.msg;
    if (remove) q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
    q.last = *out;
    return true;
  }
  if (q.quit) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q.quitCode);
    out->time = TickCount();
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, min, max)) {
    for (auto& [key, w] : g.windows) {
      if (w->queue.get() != &q || !w->hasUpdate || (w->exStyle & WS_EX_LAYERED) || !w->visible) continue;
      if (!HwndMatches(w->hwnd, filter)) continue;
      *out = MSG{w->hwnd, WM_PAINT, 0, 0, TickCount(), g.cursor};
      return true;
    }
  }
  const auto now = Clock::now();
  if (InRange(WM_TIMER, min, max)) {
    Timer* best = nullptr;
    for (auto& t : q.timers)
      if (t.due <= now && HwndMatches(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), TickCount(), g.cursor};
      if (remove) best->due = now + std::chrono::milliseconds(best->elapse);
      q.last = *out;
      return true;
    }
  }
  auto& t = g.tracking;
  if (t.hwnd && (t.flags & TME_HOVER) && t.hoverDue <= now && InRange(WM_MOUSEHOVER, min, max) &&
      HwndMatches(t.hwnd, filter)) {
    auto w = FindLocked(t.hwnd);
    if (w && w->queue.get() == &q) {
      const POINT origin = WindowOrigin(*w);
      WPARAM keys = (g.lButton ? MK_LBUTTON : 0) | (g.rButton ? MK_RBUTTON : 0);
      *out = MSG{t.hwnd,      WM_MOUSEHOVER, keys, MAKELPARAM(t.anchor.x - origin.x, t.anchor.y - origin.y),
                 TickCount(), t.anchor};
      if (remove) {
        t.flags &= ~TME_HOVER;
        if (!t.flags) t = {};
      }
      return true;
    }
  }
  return false;
}

}  // namespace

void ThreadQueue::Wake() const {
  const std::uint64_t one = 1;
  if (wakeFd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
}

void ThreadQueue::DrainWake() const {
  std::uint64_t value;
  if (wakeFd >= 0) {
    [[maybe_unused]] ssize_t n = ::read(wakeFd, &value, sizeof value);
  }
}

ThreadQueue::~ThreadQueue() {
  if (wakeFd >= 0) ::close(wakeFd);
  if (socketFd >= 0) ::close(socketFd);
  if (waitFd >= 0) ::close(waitFd);
}

DWORD CurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

DWORD CurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD TickCount() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.queue) return t_queue.queue;
  auto q = std::make_shared<ThreadQueue>();
  q->threadId = CurrentThreadId();
  q->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  q->waitFd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = q->wakeFd;
  ::epoll_ctl(q->waitFd, EPOLL_CTL_ADD, q->wakeFd, &ev);
  auto& g = Global();
  {
    std::lock_guard guard(g.lock);
    g.queues[q->threadId] = q;
  }
  t_queue.queue = q;
  return q;
}

std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD threadId) {
  auto& g = Global();
  auto it = g.queues.find(threadId);
  if (it == g.queues.end()) return nullptr;
  auto q = it->second.lock();
  return q && q->alive ? q : nullptr;
}

void PostLocked(ThreadQueue& q, const MSG& msg) {
  QueuedMessage item;
  item.msg = msg;
  q.posted.push_back(item);
  q.changed |= QS_POSTMESSAGE;
  q.Wake();
}

void PostRawInput(HWND target, const RawInput& input) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(target);
  if (!w || !w->queue->alive) return;
  QueuedMessage item;
  item.raw = true;
  item.input = input;
  item.msg.hwnd = target;
  item.msg.message = input.message;
  item.msg.time = TickCount();
  item.msg.pt = input.screen;
  w->queue->posted.push_back(item);
  w->queue->changed |=
      IsMouseMessage(input.message) ? (input.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON) : QS_KEY;
  w->queue->Wake();
}

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard guard(Global().lock);
    proc = w->proc;
  }
  return proc ? proc(w->hwnd, msg, wParam, lParam) : DefWindowProcW(w->hwnd, msg, wParam, lParam);
}

void RunSentMessages(ThreadQueue& q) {
  auto& g = Global();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    std::shared_ptr<Window> w;
    {
      std::lock_guard guard(g.lock);
      if (q.sent.empty()) return;
      sent = q.sent.front();
      q.sent.pop_front();
      w = FindLocked(sent->hwnd);
      ++q.inSend;
    }
    LRESULT result = 0;
    if (w && w->queue.get() == &q) result = CallProc(w, sent->msg, sent->wParam, sent->lParam);
    std::lock_guard guard(g.lock);
    --q.inSend;
    sent->result = result;
    sent->done.store(true, std::memory_order_release);
    if (sent->sender) sent->sender->Wake();
  }
}

void PumpIncoming(ThreadQueue& q) {
  RunSentMessages(q);
  if (q.socketFd >= 0) ReceiveDatagrams(q);
}

std::optional<Clock::time_point> NextQueueDeadline(ThreadQueue& q) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  std::optional<Clock::time_point> next;
  for (auto& t : q.timers)
    if (!next || t.due < *next) next = t.due;
  if (g.tracking.hwnd && (g.tracking.flags & TME_HOVER)) {
    auto w = FindLocked(g.tracking.hwnd);
    if (w && w->queue.get() == &q && (!next || g.tracking.hoverDue < *next)) next = g.tracking.hoverDue;
  }
  return next;
}

bool WaitForQueue(ThreadQueue& q, std::optional<Clock::time_point> deadline) {
  pollfd fd{q.waitFd, POLLIN, 0};
  int timeout = -1;
  if (deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    timeout = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
  }
  int n = ::poll(&fd, 1, timeout);
  q.DrainWake();
  return n > 0;
}

void UpdateTrackingLocked(HWND clientHwnd, POINT screen) {
  auto& g = Global();
  auto& t = g.tracking;
  if (t.hwnd && clientHwnd != t.hwnd) {
    if (t.flags & TME_LEAVE) {
      if (auto w = FindLocked(t.hwnd)) PostLocked(*w->queue, MSG{t.hwnd, WM_MOUSELEAVE, 0, 0, TickCount(), screen});
    }
    t = {};
  } else if (t.hwnd && (t.flags & TME_HOVER)) {
    if (std::abs(screen.x - t.anchor.x) > 2 || std::abs(screen.y - t.anchor.y) > 2) {
      t.anchor = screen;
      t.hoverDue = Clock::now() + std::chrono::milliseconds(t.hoverTime);
      if (auto w = FindLocked(t.hwnd)) w->queue->Wake();
    }
  }
  g.clientUnderMouse = clientHwnd;
}

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) return BroadcastPost(msg, wParam, lParam);
  if (!hwnd) return PostThreadMessageW(CurrentThreadId(), msg, wParam, lParam);
  if (!IsLocalHwnd(hwnd)) return PostForeign(hwnd, msg, wParam, lParam);
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto w = FindLocked(hwnd);
  if (!w || !w->queue->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->queue->posted.size() >= kMaxPostedMessages) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  PostLocked(*w->queue, MSG{hwnd, msg, wParam, lParam, TickCount(), g.cursor});
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto q = QueueOfThreadLocked(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  if (q->posted.size() >= kMaxPostedMessages) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  PostLocked(*q, MSG{nullptr, msg, wParam, lParam, TickCount(), g.cursor});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  std::lock_guard guard(Global().lock);
  q->quit = true;
  q->quitCode = exitCode;
  q->Wake();
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return backend::user::SendToWindow(hwnd, msg, wParam, lParam, std::nullopt, nullptr);
}

}  // namespace win

namespace win::backend::user {

LRESULT SendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::optional<Clock::time_point> deadline,
                     bool* timedOut) {
  if (hwnd && !IsLocalHwnd(hwnd)) {
    // Pointers in a sent message mean nothing in another process; only posting crosses.
    std::fprintf(stderr, "user32: SendMessageW 0x%x to a window of another process is not supported\n", msg);
    SetLastError(IsForeignWindowAlive(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId == CurrentThreadId()) return CallProc(w, msg, wParam, lParam);
  auto self = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  auto& g = Global();
  {
    std::lock_guard guard(g.lock);
    if (!w->queue->alive || !FindLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    w->queue->sent.push_back(sent);
    w->queue->changed |= QS_SENDMESSAGE;
    w->queue->Wake();
  }
  for (;;) {
    // Messages sent to this thread while it waits are handled, so two threads that send to
    // each other do not deadlock.
    RunSentMessages(*self);
    {
      std::lock_guard guard(g.lock);
      if (sent->done) return sent->result;
    }
    int waitMs = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        // The receiver may still handle it later; nobody waits for the answer then.
        if (timedOut) *timedOut = true;
        return 0;
      }
      waitMs = static_cast<int>(std::min<long long>(left, 1000));
    }
    pollfd fd{self->wakeFd, POLLIN, 0};
    ::poll(&fd, 1, waitMs);
    self->DrainWake();
  }
}

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

BOOL InSendMessage() {
  auto q = CurrentQueue();
  std::lock_guard guard(Global().lock);
  return q->inSend > 0;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg || (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) && !Find(hwnd))) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = CurrentQueue();
  for (;;) {
    if (Fetch(*q, msg, hwnd, filterMin, filterMax, true)) return msg->message != WM_QUIT;
    WaitForQueue(*q, NextQueueDeadline(*q));
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  auto q = CurrentQueue();
  return Fetch(*q, msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0);
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  MSG m;
  if (Fetch(*q, &m, nullptr, 0, 0, false)) return TRUE;
  WaitForQueue(*q, NextQueueDeadline(*q));
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  PumpIncoming(*q);
  std::lock_guard guard(Global().lock);
  DWORD current = 0;
  for (auto& item : q->posted)
    current |= item.raw ? (item.input.message == WM_MOUSEMOVE   ? QS_MOUSEMOVE
                           : IsMouseMessage(item.input.message) ? QS_MOUSEBUTTON
                                                                : QS_KEY)
                        : QS_POSTMESSAGE;
  if (!q->sent.empty()) current |= QS_SENDMESSAGE;
  const auto now = Clock::now();
  for (auto& t : q->timers)
    if (t.due <= now) current |= QS_TIMER;
  const DWORD changed = q->changed;
  q->changed = 0;
  return ((changed & flags) << 16) | (current & flags);
}

DWORD GetMessageTime() {
  auto q = CurrentQueue();
  std::lock_guard guard(Global().lock);
  return q->last.time;
}

DWORD GetMessagePos() {
  auto q = CurrentQueue();
  std::lock_guard guard(Global().lock);
  return static_cast<DWORD>(MAKELPARAM(q->last.pt.x, q->last.pt.y));
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM ch = 0;
  const WPARAM vk = msg->wParam;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    ch = (vk >= 'A' && vk <= 'Z') ? vk + ('a' - 'A') : vk;
  else if (vk == VK_RETURN)
    ch = '\r';
  else if (vk == VK_ESCAPE)
    ch = 0x1B;
  if (ch) PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if ((msg->message == WM_TIMER || msg->message == WM_SYSTIMER) && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, msg->message, msg->wParam, TickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto w = Find(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->threadId != CurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  auto q = CurrentQueue();
  auto& g = Global();
  std::lock_guard guard(g.lock);
  if (hwnd) {
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->queue != q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    const bool existing =
        std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
    if (!existing || id == 0) {
      do {
        id = ++q->nextThreadTimerId;
      } while (std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
  }
  const auto due = Clock::now() + std::chrono::milliseconds(elapse);
  for (auto& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      q->Wake();
      return hwnd ? (id ? id : 1) : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
  q->Wake();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& g = Global();
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    std::lock_guard guard(g.lock);
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  std::lock_guard guard(g.lock);
  auto it =
      std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->timers.erase(it);
  return TRUE;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags) {
  // Waiting for all objects and input together is not offered: nothing here needs it.
  if (count > 63 || (count && !handles) || (flags & MWMO_WAITALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto q = CurrentQueue();
  const std::optional<Clock::time_point> deadline =
      milliseconds == INFINITE ? std::nullopt : std::optional(Clock::now() + std::chrono::milliseconds(milliseconds));
  auto& g = Global();
  bool first = true;
  for (;;) {
    // Sent messages are handled here, so a sender is never stuck behind this wait.
    PumpIncoming(*q);
    {
      std::lock_guard guard(g.lock);
      DWORD available = q->changed;
      if (first && (flags & MWMO_INPUTAVAILABLE)) {
        for (auto& item : q->posted) available |= item.raw ? QS_INPUT : QS_POSTMESSAGE;
        if (q->quit) available |= QS_POSTMESSAGE;
      }
      const auto now = Clock::now();
      for (auto& t : q->timers)
        if (t.due <= now) available |= QS_TIMER;
      if (available & wakeMask & ~QS_SENDMESSAGE) {
        q->changed = 0;
        return WAIT_OBJECT_0 + count;
      }
    }
    first = false;
    const auto now = Clock::now();
    std::optional<Clock::time_point> wakeAt = deadline;
    if (wakeMask & QS_TIMER) {
      auto next = NextQueueDeadline(*q);
      if (next && (!wakeAt || *next < *wakeAt)) wakeAt = next;
    }
    DWORD timeout = INFINITE;
    if (wakeAt)
      timeout = static_cast<DWORD>(
          std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count(), 0, 0x7FFFFFFF));
    const DWORD r = backend::WaitForObjectsEx(std::span<const HANDLE>(handles, count), false, timeout, q->waitFd);
    if (r == WAIT_OBJECT_0 + count) {
      q->DrainWake();
      continue;
    }
    if (r == WAIT_TIMEOUT) {
      if (deadline && Clock::now() >= *deadline) return WAIT_TIMEOUT;
      continue;  // a timer came due: checked above
    }
    return r;  // an object, an abandoned mutex, or a failure (its error is set)
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

}  // namespace win
