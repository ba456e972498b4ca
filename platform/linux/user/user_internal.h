#pragma once
// State of the backend's user32: classes, windows, the per-thread message queues and the
// mouse (the one instance lives in user_state.cpp). One lock (State::lock) guards all of it; window procedures are
// never called with the lock held.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/draw/gdi_objects.h"
#include "platform/window.h"

namespace win::backend::user {

using Clock = std::chrono::steady_clock;

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  int windows = 0;
};

struct ThreadQueue;

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;  // screen coordinates (the restored place while minimized)
  HWND parent = nullptr;
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<std::uint8_t> extra;
  std::u16string text;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  bool visible = false;
  bool iconic = false;
  bool needSize = true;
  bool destroying = false;
  bool topLevel = true;
  bool messageOnly = false;
  // The picture: for layered windows what UpdateLayeredWindow gave, else what was painted.
  std::shared_ptr<Bitmap> surface;
  BYTE constantAlpha = 255;
  bool picturePresent = false;  // a layered window shows nothing until its first update
  std::optional<Region> region;
  // Painting of non-layered windows.
  bool hasUpdate = false;
  RECT update;
  // Dialogs.
  bool isDialog = false;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  LONG_PTR dlgMsgResult = 0;
  LONG_PTR dlgProc = 0;
  LONG_PTR dlgUser = 0;
  // Display backend data (X window id).
  std::uint64_t displayId = 0;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  std::atomic<bool> done{false};  // set under the lock; read without it while spinning
  std::shared_ptr<ThreadQueue> sender;
};

// A mouse or key event not yet turned into a window message: hit testing happens on the
// receiving thread when the event is retrieved, as on Windows.
struct RawInput {
  UINT message = 0;  // WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_KEYDOWN, WM_SYSKEYDOWN, ...
  POINT screen;
  WPARAM keys = 0;  // MK_ flags, or the virtual key
  LPARAM keyData = 0;
};

struct QueuedMessage {
  MSG msg;
  bool raw = false;
  RawInput input;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

struct ThreadQueue {
  DWORD threadId = 0;
  int wakeFd = -1;    // eventfd: readable when the thread may have something to do
  int socketFd = -1;  // datagrams posted from other processes (made on first top-level window)
  int waitFd = -1;    // epoll over both: readable when anything may have arrived
  std::string socketName;
  bool alive = true;
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FFF;
  int inSend = 0;
  MSG last;
  WPARAM keyState = 0;  // MK_ buttons as of the last input message retrieved (GetKeyState)
  DWORD changed = 0;    // QS_ bits that arrived since the last GetQueueStatus/wait
  ~ThreadQueue();
  void Wake() const;
  void DrainWake() const;
};

struct MouseTracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  DWORD hoverTime = 400;
  POINT anchor;
  Clock::time_point hoverDue;
};

struct State {
  std::mutex lock;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;  // upper-cased name
  ATOM nextAtom = 0xC000;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> zOrder;  // top-level windows, topmost first
  std::uint32_t nextWindow = 0;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
  HWND capture = nullptr;
  HWND foreground = nullptr;
  HWND focus = nullptr;
  POINT cursor;
  bool lButton = false;
  bool rButton = false;
  HCURSOR currentCursor = nullptr;
  MouseTracking tracking;
  HWND clientUnderMouse = nullptr;  // the window whose client area the last mouse event hit
  // Double clicks.
  HWND lastDownHwnd = nullptr;
  UINT lastDownMsg = 0;
  Clock::time_point lastDownTime;
  POINT lastDownPoint;
};

State& Global();
DWORD CurrentThreadId();
DWORD CurrentProcessId();
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// Under the lock.
std::shared_ptr<Window> FindLocked(HWND hwnd);
std::shared_ptr<Window> Find(HWND hwnd);
// Find, setting ERROR_INVALID_WINDOW_HANDLE when there is no such window.
std::shared_ptr<Window> ValidWindow(HWND hwnd);
// Only the owning thread may change a window; others get ERROR_ACCESS_DENIED.
bool SameThreadOrFail(const std::shared_ptr<Window>& w);
std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD threadId);
// HWNDs name the owning process in their upper bits, so another process can tell it is not
// theirs and route it through the machine's window table.
bool IsLocalHwnd(HWND hwnd);
DWORD ProcessOfHwnd(HWND hwnd);

DWORD TickCount();
void PostLocked(ThreadQueue& queue, const MSG& msg);
void PostRawInput(HWND target, const RawInput& input);

// Calls the window procedure on the current thread (the window must be this thread's).
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam);
void RunSentMessages(ThreadQueue& queue);
// Processes sent messages and drains cross-process datagrams; returns at once.
void PumpIncoming(ThreadQueue& queue);
// Waits until something may have arrived, the deadline passes, or an extra fd is readable.
// Returns false when it timed out.
bool WaitForQueue(ThreadQueue& queue, std::optional<Clock::time_point> deadline);
std::optional<Clock::time_point> NextQueueDeadline(ThreadQueue& queue);

// Surface and display hooks.
void PresentWindow(const std::shared_ptr<Window>& w);
void SetWindowPosInternal(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void MoveWindowBy(HWND hwnd, POINT delta);
// Cross-process window table (run/windows).
void PublishWindow(const Window& w, ThreadQueue& queue);
void UnpublishWindow(HWND hwnd);
HWND FindForeignWindow(const std::u16string* className, const std::u16string* title);
bool IsForeignWindowAlive(HWND hwnd);
DWORD ForeignWindowThread(HWND hwnd);
// The next window this thread creates is a dialog with this procedure (set by the dialog code).
LONG_PTR PendingDialogProcForCreate(LONG_PTR proc);
BOOL PostForeign(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Every top-level window of this process, then those published by other processes.
std::vector<HWND> MachineTopLevelWindows();
BOOL BroadcastPost(UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageW with an optional limit on the wait for another thread; *timedOut tells a limit hit.
LRESULT SendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::optional<Clock::time_point> deadline,
                     bool* timedOut);
void EnsureQueueSocket(ThreadQueue& queue);
void ReceiveDatagrams(ThreadQueue& queue);

std::u16string UpperName(std::u16string_view name);
// A class name as given, or "#<atom>" for an atom.
std::u16string NameOf(LPCWSTR name);
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name);
// Where GetWindowRect puts a minimized window.
inline constexpr int kMinimizedPos = -32000;
// Moves a top-level window to the top of its band (topmost or not) of the z-order.
void RaiseLocked(HWND hwnd, bool topmost);
// WM_SIZE and WM_MOVE for the window's current place.
void SendSizeAndMove(const std::shared_ptr<Window>& w);
int CursorIdOf(HCURSOR cursor);       // 32512 (arrow), 32649 (hand), ...; 0 for none
POINT WindowOrigin(const Window& w);  // top-left as GetWindowRect reports it
// The topmost visible top-level window at a screen point, honouring layered transparency.
HWND WindowAtLocked(POINT screen);
// Keeps the hover/leave tracking up to date with a mouse event at the given point.
void UpdateTrackingLocked(HWND clientHwnd, POINT screen);

}  // namespace win::backend::user
