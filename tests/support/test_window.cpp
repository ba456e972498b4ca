#include "tests/support/test_window.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/error.h"

namespace testing_support {
using namespace win;

TestWindow::TestWindow() : TestWindow(Options{}) {}

TestWindow::TestWindow(Options options) : handler_(std::move(options.handler)) {
  className_ = options.className.empty() ? UniqueClassName() : options.className;
  WNDCLASSEXW wc;
  wc.cbSize = sizeof wc;
  wc.style = options.classStyle;
  wc.lpfnWndProc = &TestWindow::Proc;
  wc.hCursor = options.cursor;
  wc.lpszClassName = className_.c_str();
  ownClass_ = RegisterClassExW(&wc) != 0;
  const RECT& r = options.rect;
  hwnd_ = CreateWindowExW(options.exStyle, className_.c_str(), options.title.c_str(), options.style, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, this);
  if (!hwnd_ && !options.creationMayFail) ADD_FAILURE() << "CreateWindowExW failed: " << GetLastError();
}

TestWindow::~TestWindow() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (ownClass_) UnregisterClassW(className_.c_str(), nullptr);
}

LRESULT TestWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<TestWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Handler handler;
  {
    std::lock_guard guard(self->lock_);
    self->messages_.push_back({msg, wParam, lParam, ThreadId()});
    handler = self->handler_;
  }
  if (handler) {
    if (auto result = handler(hwnd, msg, wParam, lParam)) return *result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<RecordedMessage> TestWindow::Messages() const {
  std::lock_guard guard(lock_);
  return messages_;
}

std::vector<UINT> TestWindow::Ids() const {
  std::vector<UINT> ids;
  for (auto& m : Messages()) ids.push_back(m.message);
  return ids;
}

int TestWindow::Count(UINT message) const {
  auto ids = Ids();
  return static_cast<int>(std::count(ids.begin(), ids.end(), message));
}

void TestWindow::Clear() {
  std::lock_guard guard(lock_);
  messages_.clear();
}

void TestWindow::SetHandler(Handler handler) {
  std::lock_guard guard(lock_);
  handler_ = std::move(handler);
}

std::u16string TestWindow::UniqueClassName() {
  static std::atomic<int> counter{0};
  std::string name = "TestWindowClass" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  return std::u16string(name.begin(), name.end());
}

DWORD TestWindow::ThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  return true;
}

void PumpPending() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace testing_support
