#include "base/ui_thread_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

// Stands for the uninstall driver: its notifications must run on the UI thread.
struct Progress {
  std::vector<int> values;
  std::vector<DWORD> threads;
  void Report(int percent) {
    values.push_back(percent);
    threads.push_back(GetCurrentThreadId());
  }
  void Start() { Report(-1); }
};

// One test: the window is process-wide and outlives its first UI thread.
TEST(UIThreadWindow, RunsBoundCallsOnTheUIThreadEvenInAModalLoop) {
  testing_support::TempMachine machine;
  Progress progress;
  // Before the window exists the call is dropped.
  mf_bind_t<Progress, Progress*, void> early(&Progress::Start, &progress);
  RunOnUIThread(&early);
  EXPECT_TRUE(progress.values.empty());

  std::promise<DWORD> uiThread;
  std::atomic<bool> quit{false};
  std::thread ui([&] {
    EXPECT_TRUE(CreateUIThreadWindow());
    EXPECT_TRUE(CreateUIThreadWindow());  // once per process
    uiThread.set_value(GetCurrentThreadId());
    // The UI thread sits in a modal loop (a message box); sent calls still run.
    std::vector<WORD> tmpl(sizeof(DLGTEMPLATE) / 2 + 3, 0);
    DLGTEMPLATE t{WS_POPUP, 0, 0, 0, 0, 100, 50};
    std::memcpy(tmpl.data(), &t, sizeof t);
    static std::atomic<bool>* stop;
    stop = &quit;
    DialogBoxIndirectParamW(
        nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), nullptr,
        [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
          if (m == WM_INITDIALOG) SetTimer(d, 1, 10, nullptr);
          if (m == WM_TIMER && *stop) EndDialog(d, IDOK);
          return m == WM_INITDIALOG;
        },
        0);
  });
  const DWORD uiId = uiThread.get_future().get();
  std::thread worker([&] {
    for (int p : {10, 50, 99}) {
      mf_bind_t_1<Progress, Progress*, void, int> call(&Progress::Report, &progress, p);
      RunOnUIThread(&call);  // returns only once the UI thread ran it
      ASSERT_FALSE(progress.values.empty());
      EXPECT_EQ(progress.values.back(), p);
    }
  });
  worker.join();
  quit = true;
  ui.join();
  EXPECT_EQ(progress.values, (std::vector<int>{10, 50, 99}));
  for (DWORD t : progress.threads) EXPECT_EQ(t, uiId);

  // The UI thread is gone and its window with it: calls are dropped, nobody hangs.
  mf_bind_t<Progress, Progress*, void> late(&Progress::Start, &progress);
  RunOnUIThread(&late);
  EXPECT_EQ(progress.values.size(), 3u);
}

}  // namespace
