// Cross-thread SendMessage round trip: a worker sends to a window whose thread waits in its
// message loop, as the uninstall worker reports progress to the UI thread.
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "platform/thread.h"
#include "platform/window.h"

namespace {
using namespace win;

LRESULT Answer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_CrossThreadSendMessage(benchmark::State& state) {
  std::promise<HWND> ready;
  std::promise<DWORD> threadId;
  std::thread ui([&] {
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = u"SendBenchWindow";
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    threadId.set_value(GetCurrentThreadId());
    ready.set_value(h);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(h);
    UnregisterClassW(wc.lpszClassName, nullptr);
  });
  HWND h = ready.get_future().get();
  const DWORD tid = threadId.get_future().get();
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT r = SendMessageW(h, WM_USER, i, 0);
    if (r != static_cast<LRESULT>(i + 1)) state.SkipWithError("wrong answer");
    ++i;
  }
  PostThreadMessageW(tid, WM_QUIT, 0, 0);
  ui.join();
}
BENCHMARK(BM_CrossThreadSendMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
