#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "platform/error.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;
using testing_support::PumpUntil;
using testing_support::TempMachine;
using testing_support::TestWindow;

constexpr UINT kAsk = WM_USER + 7;

// A window on its own thread that answers kAsk with wParam * 2 and reports the thread it ran on.
class UiThread {
 public:
  // `body` runs on the UI thread after the window exists: a message loop, a modal loop, a wait.
  explicit UiThread(std::function<void(HWND)> body) {
    thread_ = std::thread([this, body] {
      TestWindow::Options o;
      o.handler = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == kAsk) return static_cast<LRESULT>(w * 2);
        return std::nullopt;
      };
      TestWindow w(o);
      window_ = &w;
      threadId_ = TestWindow::ThreadId();
      ready_.set_value(w.hwnd());
      body(w.hwnd());
      window_ = nullptr;
    });
    hwnd_ = ready_.get_future().get();
  }
  ~UiThread() {
    if (thread_.joinable()) thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }
  void Join() { thread_.join(); }

 private:
  std::promise<HWND> ready_;
  std::thread thread_;
  HWND hwnd_ = nullptr;
  TestWindow* window_ = nullptr;
  std::atomic<DWORD> threadId_{0};
};

void RunLoopUntilQuit(HWND) {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

TEST(CrossThreadSend, HandledOnTheReceiverThreadInItsMessageLoop) {
  TempMachine machine;
  UiThread ui(RunLoopUntilQuit);
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 21, 0), 42);
  EXPECT_NE(ui.threadId(), TestWindow::ThreadId());
  EXPECT_EQ(GetWindowThreadProcessId(ui.hwnd(), nullptr), ui.threadId());
  PostThreadMessageW(ui.threadId(), WM_QUIT, 0, 0);
  ui.Join();
  // Once the thread is gone its window is too, and sending to it fails at once.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostThreadMessageW(ui.threadId(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(CrossThreadSend, HandledWhileTheReceiverWaitsInAModalDialog) {
  TempMachine machine;
  std::atomic<bool> inModal{false};
  UiThread ui([&](HWND owner) {
    std::vector<WORD> tmpl(sizeof(DLGTEMPLATE) / 2 + 3, 0);
    DLGTEMPLATE t{WS_POPUP, 0, 0, 0, 0, 100, 50};
    std::memcpy(tmpl.data(), &t, sizeof t);
    static std::atomic<bool>* flag;
    flag = &inModal;
    DialogBoxIndirectParamW(
        nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner,
        [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
          if (m == WM_INITDIALOG) *flag = true;
          if (m == WM_CLOSE) EndDialog(d, IDCLOSE);
          return m == WM_INITDIALOG || m == WM_CLOSE;
        },
        0);
  });
  while (!inModal) std::this_thread::yield();
  // The owner is disabled during the modal loop; sent messages still reach it.
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 50, 0), 100);
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 1, 0), 2);
  HWND dialog = FindWindowW(u"#32770", nullptr);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ui.Join();
}

TEST(CrossThreadSend, HandledWhileTheReceiverWaitsInMsgWait) {
  TempMachine machine;
  std::atomic<bool> waiting{false};
  std::atomic<DWORD> waitResult{0};
  UiThread ui([&](HWND) {
    waiting = true;
    // Only sent messages arrive: the wait handles them and times out as asked.
    waitResult = MsgWaitForMultipleObjects(0, nullptr, FALSE, 300, QS_ALLINPUT);
  });
  while (!waiting) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 4, 0), 8);
  ui.Join();
  EXPECT_EQ(waitResult, WAIT_TIMEOUT);
}

TEST(CrossThreadSend, HandledWhileTheReceiverWaitsForAnEventThenTheEventEndsTheWait) {
  TempMachine machine;
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  std::promise<DWORD> result;
  std::atomic<bool> waiting{false};
  UiThread ui([&](HWND) {
    HANDLE h = event.get();
    waiting = true;
    result.set_value(MsgWaitForMultipleObjects(1, &h, FALSE, 10000, QS_ALLINPUT));
  });
  while (!waiting) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 9, 0), 18);
  SetEvent(event.get());
  EXPECT_EQ(result.get_future().get(), WAIT_OBJECT_0);
}

TEST(CrossThreadSend, PostedInputEndsAMsgWait) {
  TempMachine machine;
  std::promise<DWORD> result;
  std::atomic<bool> waiting{false};
  UiThread ui([&](HWND) {
    waiting = true;
    result.set_value(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_POSTMESSAGE));
  });
  while (!waiting) std::this_thread::yield();
  PostMessageW(ui.hwnd(), WM_USER, 0, 0);
  EXPECT_EQ(result.get_future().get(), WAIT_OBJECT_0);
}

TEST(CrossThreadSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  TempMachine machine;
  TestWindow mine;
  HWND myWindow = mine.hwnd();
  mine.SetHandler([](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kAsk) return static_cast<LRESULT>(w + 1000);
    return std::nullopt;
  });
  UiThread ui([&](HWND h) {
    // While handling our send, the other thread sends back to us.
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                        if (m == kAsk) return SendMessageW(reinterpret_cast<HWND>(l), kAsk, w, 0) + 1;
                        return 0;
                      }));
    RunLoopUntilQuit(h);
  });
  EXPECT_EQ(SendMessageW(ui.hwnd(), kAsk, 5, reinterpret_cast<LPARAM>(myWindow)), 1006);
  PostThreadMessageW(ui.threadId(), WM_QUIT, 0, 0);
}

TEST(CrossThreadSend, ASenderIsReleasedWhenTheReceiverThreadEnds) {
  TempMachine machine;
  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};
  UiThread ui([&](HWND) {
    started = true;
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // never pumps
  });
  while (!started) std::this_thread::yield();
  auto sender = std::async(std::launch::async, [&] { return SendMessageW(ui.hwnd(), kAsk, 3, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  ASSERT_EQ(sender.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sender.get(), 0);
}

TEST(Timers, FireOnTheThreadThatOwnsTheWindow) {
  TempMachine machine;
  std::atomic<int> ticks{0};
  std::atomic<DWORD> tickThread{0};
  UiThread ui([&](HWND h) {
    auto* w = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    w->SetHandler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_TIMER) {
        tickThread = TestWindow::ThreadId();
        if (++ticks == 3) PostQuitMessage(0);
      }
      return std::nullopt;
    });
    SetTimer(h, 1, 10, nullptr);
    RunLoopUntilQuit(h);
  });
  // Another thread cannot set a timer on the window.
  SetLastError(0);
  EXPECT_EQ(SetTimer(ui.hwnd(), 2, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ui.Join();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(tickThread, ui.threadId());
}

TEST(PostThreadMessage, ReachesTheQueueOfAnotherThread) {
  TempMachine machine;
  std::promise<MSG> got;
  std::promise<DWORD> id;
  std::thread t([&] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    id.set_value(TestWindow::ThreadId());
    GetMessageW(&m, nullptr, 0, 0);
    got.set_value(m);
  });
  const DWORD tid = id.get_future().get();
  ASSERT_TRUE(PostThreadMessageW(tid, WM_APP + 1, 11, 22));
  MSG m = got.get_future().get();
  t.join();
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, WM_APP + 1u);
  EXPECT_EQ(m.wParam, 11u);
  EXPECT_EQ(m.lParam, 22);
}

}  // namespace
