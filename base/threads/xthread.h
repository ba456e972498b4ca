#pragma once
// A reusable worker thread: each Start runs the callback once more on the same thread.
#include <atomic>

#include "base/threads/worker_thread.h"

class IThreadCallback {
 public:
  virtual void Run(int parameter) = 0;

 protected:
  ~IThreadCallback() = default;
};

class CXThread : public IWorkerClient {
 public:
  CXThread() = default;
  CXThread(const CXThread&) = delete;
  CXThread& operator=(const CXThread&) = delete;
  virtual ~CXThread();

  // False while a run is under way (the request is refused, not queued) or when the thread
  // cannot be started. The first callback given stays for the object's life.
  bool Start(int parameter, IThreadCallback* callback);
  bool IsRunning() const;

  win::HRESULT Execute(std::uintptr_t parameter, win::HANDLE signalled) override;
  win::HRESULT CloseHandle(win::HANDLE handle) override;

 private:
  // Read and written by both threads, always as whole sequentially consistent operations.
  std::atomic<win::LONG> initialized_{0};
  std::atomic<win::LONG> running_{0};
  std::atomic<win::LONG> parameter_{0};
  win::HANDLE startEvent_ = nullptr;
  CWorkerThread worker_;
  std::atomic<IThreadCallback*> callback_{nullptr};
};
