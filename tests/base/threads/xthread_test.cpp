#include "base/threads/xthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/threads/new_exception.h"
#include "platform/com.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

// Records every run; a run can be held until the test releases it.
class RecordingCallback : public IThreadCallback {
 public:
  RecordingCallback() {
    started_ = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    release_ = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    finished_ = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~RecordingCallback() {
    for (win::HANDLE h : {started_, release_, finished_}) win::CloseHandle(h);
  }

  void Run(int parameter) override {
    params.push_back(parameter);
    threads.push_back(win::GetCurrentThreadId());
    // The body runs in a single-threaded apartment: asking for another kind is refused.
    comProbe.push_back(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED));
    win::SetEvent(started_);
    if (hold) win::WaitForSingleObject(release_, 10000);
    if (throwOnce.exchange(false)) throw CNewException();
    win::SetEvent(finished_);
  }

  bool WaitStarted() { return win::WaitForSingleObject(started_, 10000) == win::WAIT_OBJECT_0; }
  bool WaitFinished() { return win::WaitForSingleObject(finished_, 10000) == win::WAIT_OBJECT_0; }
  void Release() { win::SetEvent(release_); }

  // Written only on the worker; read by the test after a finished/started handshake.
  std::vector<int> params;
  std::vector<win::DWORD> threads;
  std::vector<win::HRESULT> comProbe;
  std::atomic<bool> hold{false};
  std::atomic<bool> throwOnce{false};

 private:
  win::HANDLE started_, release_, finished_;
};

// Running is set at the start of a run and cleared at its end; wait for the end.
bool WaitIdle(const CXThread& thread) {
  for (int i = 0; i < 1000 && thread.IsRunning(); ++i) win::Sleep(5);
  return !thread.IsRunning();
}

TEST(XThreadTest, RefusesAStartWhileRunningAndRunsAgainOnTheSameThread) {
  CXThread thread;
  RecordingCallback callback;
  callback.hold = true;
  ASSERT_TRUE(thread.Start(1, &callback));
  ASSERT_TRUE(callback.WaitStarted());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.Start(2, &callback));  // refused, not queued
  callback.hold = false;
  callback.Release();
  ASSERT_TRUE(callback.WaitFinished());
  ASSERT_TRUE(WaitIdle(thread));

  ASSERT_TRUE(thread.Start(3, &callback));
  ASSERT_TRUE(callback.WaitFinished());
  ASSERT_TRUE(WaitIdle(thread));
  EXPECT_EQ(callback.params, (std::vector<int>{1, 3}));
  EXPECT_EQ(callback.comProbe, (std::vector<win::HRESULT>{win::RPC_E_CHANGED_MODE, win::RPC_E_CHANGED_MODE}));
  ASSERT_EQ(callback.threads.size(), 2u);
  EXPECT_EQ(callback.threads[0], callback.threads[1]);
  EXPECT_NE(callback.threads[0], win::GetCurrentThreadId());
}

TEST(XThreadTest, KeepsTheFirstCallback) {
  CXThread thread;
  RecordingCallback first, second;
  ASSERT_TRUE(thread.Start(10, &first));
  ASSERT_TRUE(first.WaitFinished());
  ASSERT_TRUE(WaitIdle(thread));
  ASSERT_TRUE(thread.Start(11, &second));
  ASSERT_TRUE(first.WaitFinished());
  ASSERT_TRUE(WaitIdle(thread));
  EXPECT_EQ(first.params, (std::vector<int>{10, 11}));
  EXPECT_TRUE(second.params.empty());
}

TEST(XThreadTest, AllocationFailureInARunLeavesTheThreadUsable) {
  CXThread thread;
  RecordingCallback callback;
  callback.throwOnce = true;
  ASSERT_TRUE(thread.Start(1, &callback));
  ASSERT_TRUE(callback.WaitStarted());
  ASSERT_TRUE(WaitIdle(thread));
  ASSERT_TRUE(thread.Start(2, &callback));
  ASSERT_TRUE(callback.WaitFinished());
  ASSERT_TRUE(WaitIdle(thread));
  EXPECT_EQ(callback.params, (std::vector<int>{1, 2}));
}

TEST(XThreadTest, DestroyingAnIdleOrUnstartedThreadReturnsPromptly) {
  { CXThread never; }
  RecordingCallback callback;
  {
    CXThread thread;
    ASSERT_TRUE(thread.Start(0, &callback));
    ASSERT_TRUE(callback.WaitFinished());
  }
  EXPECT_EQ(callback.params.size(), 1u);
}

class NullClient : public IWorkerClient {
 public:
  win::HRESULT Execute(std::uintptr_t, win::HANDLE) override { return 0; }
  win::HRESULT CloseHandle(win::HANDLE) override { return 0; }
};

TEST(WorkerThreadTest, WaitsOnAtMostSixtyFourHandlesWithItsOwnTwo) {
  CWorkerThread worker;
  NullClient client;
  EXPECT_EQ(worker.AddHandle(reinterpret_cast<win::HANDLE>(1), &client, 0), win::E_INVALIDARG);  // not started
  ASSERT_EQ(worker.Initialize(), win::S_OK);
  std::vector<win::UniqueHandle> events;
  for (win::DWORD i = 0; i < CWorkerThread::kMaxHandles - 2; ++i) {
    events.emplace_back(win::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_EQ(worker.AddHandle(events.back().get(), &client, i), win::S_OK) << i;
  }
  win::UniqueHandle extra(win::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  EXPECT_EQ(worker.AddHandle(extra.get(), &client, 0), win::E_INVALIDARG);
  EXPECT_EQ(worker.Shutdown(), win::S_OK);
  EXPECT_EQ(worker.Shutdown(), win::S_FALSE);
}

}  // namespace
