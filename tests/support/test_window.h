#pragma once
// A top-level window for tests: its procedure records every message (with the thread that
// handled it) and lets the test decide the result of chosen messages.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace testing_support {

struct RecordedMessage {
  win::UINT message;
  win::WPARAM wParam;
  win::LPARAM lParam;
  win::DWORD threadId;
};

class TestWindow {
 public:
  using Handler = std::function<std::optional<win::LRESULT>(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;
  struct Options {
    win::DWORD exStyle = 0;
    win::DWORD style = win::WS_POPUP;
    win::RECT rect{100, 100, 300, 250};
    win::UINT classStyle = win::CS_DBLCLKS;
    win::HCURSOR cursor = nullptr;
    std::u16string className;  // empty: a fresh unique class
    std::u16string title;
    Handler handler;
    bool creationMayFail = false;
  };
  TestWindow();
  explicit TestWindow(Options options);
  ~TestWindow();  // destroys the window if it still exists (call on the creating thread)
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  win::HWND hwnd() const { return hwnd_; }
  std::vector<RecordedMessage> Messages() const;
  std::vector<win::UINT> Ids() const;
  int Count(win::UINT message) const;
  void Clear();
  void SetHandler(Handler handler);

  static std::u16string UniqueClassName();
  // The thread id as the window layer reports it.
  static win::DWORD ThreadId();

 private:
  static win::LRESULT Proc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
  mutable std::mutex lock_;
  std::vector<RecordedMessage> messages_;
  Handler handler_;
  std::u16string className_;
  bool ownClass_ = false;
  win::HWND hwnd_ = nullptr;
};

// Dispatches this thread's messages until `done` holds or the time runs out; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);
// Dispatches whatever is queued now, without waiting.
void PumpPending();

}  // namespace testing_support
