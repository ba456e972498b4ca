#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;
using testing_support::PumpPending;
using testing_support::PumpUntil;
using testing_support::TempMachine;
using testing_support::TestWindow;

// The position of each wanted message in `ids`, in order; fails when one is missing or
// they come in another order.
void ExpectInOrder(const std::vector<UINT>& ids, const std::vector<UINT>& wanted) {
  size_t at = 0;
  for (UINT w : wanted) {
    auto it = std::find(ids.begin() + static_cast<std::ptrdiff_t>(at), ids.end(), w);
    ASSERT_NE(it, ids.end()) << "message 0x" << std::hex << w << " missing or out of order";
    at = static_cast<size_t>(it - ids.begin()) + 1;
  }
}

TEST(Window, CreateAndDestroySendTheirMessagesInWindowsOrder) {
  TempMachine machine;
  std::vector<UINT> ids;
  {
    TestWindow::Options o;
    o.style = WS_POPUP | WS_VISIBLE;
    TestWindow w(o);
    ASSERT_TRUE(IsWindow(w.hwnd()));
    ExpectInOrder(w.Ids(),
                  {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED});
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
    const auto messages = w.Messages();
    auto size = std::find_if(messages.begin(), messages.end(), [](auto& m) { return m.message == WM_SIZE; });
    EXPECT_EQ(size->lParam, MAKELPARAM(200, 150));
    auto move = std::find_if(messages.begin(), messages.end(), [](auto& m) { return m.message == WM_MOVE; });
    EXPECT_EQ(move->lParam, MAKELPARAM(100, 100));
    w.Clear();
    HWND h = w.hwnd();
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    ids = w.Ids();
  }
  ExpectInOrder(ids, {WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY});
  EXPECT_EQ(ids.back(), WM_NCDESTROY);
}

TEST(Window, CreateFailsCleanly) {
  TempMachine machine;
  // WM_CREATE refusing the window: null, and the window is torn down with its messages.
  TestWindow::Options o;
  o.handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  o.creationMayFail = true;
  TestWindow refused(o);
  EXPECT_EQ(refused.hwnd(), nullptr);
  ExpectInOrder(refused.Ids(), {WM_CREATE, WM_DESTROY, WM_NCDESTROY});

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(Window, ClassesAreCaseInsensitiveUniqueAndHeldByTheirWindows) {
  TempMachine machine;
  TestWindow w;
  WCHAR name[64];
  ASSERT_GT(GetClassNameW(w.hwnd(), name, 64), 0);
  std::u16string upper(name);
  for (auto& c : upper) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
  WNDCLASSEXW wc;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = upper.c_str();
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_FALSE(UnregisterClassW(upper.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  wc.cbSize = 12;  // wrong structure size
  wc.lpszClassName = u"Other";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Window, MessagesToADestroyedWindowFailAndQueuedOnesAreDropped) {
  TempMachine machine;
  auto w = std::make_unique<TestWindow>();
  HWND h = w->hwnd();
  ASSERT_TRUE(PostMessageW(h, WM_USER + 1, 0, 0));
  ASSERT_TRUE(DestroyWindow(h));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(h, WM_USER + 2, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(h, WM_USER + 3, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(SetTimer(h, 1, 10, nullptr));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "message 0x" << std::hex << m.message;
  // A message taken from the queue for a window that died since then is not delivered.
  MSG stale{h, WM_USER, 0, 0, 0, {}};
  SetLastError(0);
  EXPECT_EQ(DispatchMessageW(&stale), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(MessageQueue, PostedMessagesComeInOrderThroughFiltersAndQuitComesLast) {
  TempMachine machine;
  TestWindow a, b;
  ASSERT_TRUE(PostMessageW(a.hwnd(), WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(b.hwnd(), WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 3, 0));  // a thread message
  ASSERT_TRUE(PostMessageW(a.hwnd(), WM_APP + 4, 4, 0));
  PostQuitMessage(7);

  MSG m;
  // Peeking without removing leaves the message first in line.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  // Filters: by window, by range.
  ASSERT_TRUE(PeekMessageW(&m, b.hwnd(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
  EXPECT_EQ(m.wParam, 4u);
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 3u);
  // WM_QUIT is held back until the posted messages are taken, and ignores the filter.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(GetMessageW(&m, nullptr, WM_USER, WM_USER), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  SetLastError(0);
  EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(MessageQueue, SameThreadSendCallsTheProcedureDirectly) {
  TempMachine machine;
  TestWindow::Options o;
  o.handler = [](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_USER) return static_cast<LRESULT>(w + l);
    return std::nullopt;
  };
  TestWindow w(o);
  EXPECT_EQ(SendMessageW(w.hwnd(), WM_USER, 40, 2), 42);
  EXPECT_FALSE(InSendMessage());
}

TEST(Timers, FireRepeatedlyUntilKilledAndResetOnSecondSet) {
  TempMachine machine;
  TestWindow w;
  ASSERT_EQ(SetTimer(w.hwnd(), 5, 10, nullptr), 5u);
  ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= 3; }));
  for (auto& m : w.Messages()) {
    if (m.message == WM_TIMER) {
      EXPECT_EQ(m.wParam, 5u);
    }
  }
  ASSERT_TRUE(KillTimer(w.hwnd(), 5));
  EXPECT_FALSE(KillTimer(w.hwnd(), 5));
  w.Clear();
  PumpUntil([] { return false; }, 60);
  EXPECT_EQ(w.Count(WM_TIMER), 0);

  // A second SetTimer with the same id replaces the first (one timer, new period).
  ASSERT_TRUE(SetTimer(w.hwnd(), 9, 5000, nullptr));
  ASSERT_TRUE(SetTimer(w.hwnd(), 9, 10, nullptr));
  EXPECT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= 2; }, 1000));

  // Thread timers with a callback run it from DispatchMessage.
  static int calls = 0;
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(PumpUntil([] { return calls >= 2; }));
  EXPECT_TRUE(KillTimer(nullptr, id));
  // Destroying the window ends its timers.
  HWND h = w.hwnd();
  DestroyWindow(h);
  MSG m;
  PumpUntil([] { return false; }, 40);
  EXPECT_FALSE(PeekMessageW(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(ShowState, ShowHideMinimizeRestore) {
  TempMachine machine;
  TestWindow w;
  HWND h = w.hwnd();
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNORMAL));  // returns the previous visibility
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetForegroundWindow(), h);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);

  w.Clear();
  EXPECT_TRUE(ShowWindow(h, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, -32000);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_TRUE(IsRectEmpty(&c));
  const auto minimized = w.Messages();
  EXPECT_TRUE(std::any_of(minimized.begin(), minimized.end(),
                          [](auto& m) { return m.message == WM_SIZE && m.wParam == SIZE_MINIMIZED; }));
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  w.Clear();
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 300);
  const auto restored = w.Messages();
  EXPECT_TRUE(std::any_of(restored.begin(), restored.end(), [](auto& m) {
    return m.message == WM_SIZE && m.wParam == SIZE_RESTORED && m.lParam == MAKELPARAM(200, 150);
  }));

  w.Clear();
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  ExpectInOrder(w.Ids(), {WM_SHOWWINDOW});
  EXPECT_FALSE(ShowWindow(h, SW_HIDE));
  // Restoring through the system command, as a taskbar click does.
  ShowWindow(h, SW_SHOW);
  SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(h));
}

TEST(Geometry, SetWindowPosReportsMoveAndSizeAndTheScreenComesFromTheMachine) {
  backend::MachineConfig config;
  config.screenWidth = 1280;
  config.screenHeight = 1024;
  config.workArea = {0, 30, 1280, 1000};
  TempMachine machine(config);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 30);
  EXPECT_EQ(work.bottom, 1000);

  TestWindow w;
  HWND h = w.hwnd();
  MONITORINFO mi;
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_TRUE(EqualRect(&mi.rcWork, &work));

  // Centre 450 x 491 on the work area, as the wizard does.
  w.Clear();
  ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 450, 491, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW));
  const int x = work.left + (work.right - work.left - 450) / 2, y = work.top + (work.bottom - work.top - 491) / 2;
  ASSERT_TRUE(SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  RECT r, c;
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  EXPECT_EQ(r.left, 415);
  EXPECT_EQ(r.top, 269);
  EXPECT_EQ(r.right - r.left, 450);
  EXPECT_EQ(c.right, 450);
  EXPECT_EQ(c.bottom, 491);
  const auto messages = w.Messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](auto& m) { return m.message == WM_SIZE; }), 1);
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](auto& m) { return m.message == WM_MOVE && m.lParam == MAKELPARAM(415, 269); }));
  POINT p{10, 20};
  ClientToScreen(h, &p);
  EXPECT_EQ(p.x, 425);
  EXPECT_EQ(p.y, 289);

  // Moving to the same place reports nothing.
  w.Clear();
  MoveWindow(h, 415, 269, 450, 491, FALSE);
  EXPECT_EQ(w.Count(WM_MOVE) + w.Count(WM_SIZE), 0);
}

TEST(WindowLongs, UserDataStylesAndBadIndexes) {
  TempMachine machine;
  TestWindow w;
  HWND h = w.hwnd();
  // TestWindow keeps itself in GWLP_USERDATA.
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&w));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), WS_POPUP);
  w.Clear();
  EXPECT_EQ(SetWindowLongPtrW(h, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW), 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)), WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  ExpectInOrder(w.Ids(), {WM_STYLECHANGING, WM_STYLECHANGED});
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x55), GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  EXPECT_TRUE(SetWindowTextW(h, u"title"));
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(h, text, 16), 5);
  EXPECT_EQ(std::u16string(text), u"title");
  EXPECT_EQ(GetWindowTextW(h, text, 3), 2);  // truncated, still terminated
  EXPECT_EQ(std::u16string(text), u"ti");
}

TEST(FindWindow, FindsTopLevelWindowsByClassAndTitle) {
  TempMachine machine;
  TestWindow::Options o;
  o.className = u"OrvyTestFindClass";
  o.title = u"first";
  TestWindow w(o);
  EXPECT_EQ(FindWindowW(u"orvytestfindclass", nullptr), w.hwnd());
  EXPECT_EQ(FindWindowW(nullptr, u"first"), w.hwnd());
  EXPECT_EQ(FindWindowW(u"OrvyTestFindClass", u"other"), nullptr);
  HWND h = w.hwnd();
  DestroyWindow(h);
  EXPECT_EQ(FindWindowW(u"OrvyTestFindClass", nullptr), nullptr);
}

}  // namespace
