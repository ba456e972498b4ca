#pragma once
// One thread that waits on a set of handles and calls a client when one is signalled.
#include <cstdint>
#include <memory>

#include "platform/sync.h"

class IWorkerClient {
 public:
  virtual win::HRESULT Execute(std::uintptr_t parameter, win::HANDLE signalled) = 0;
  virtual win::HRESULT CloseHandle(win::HANDLE handle) = 0;

 protected:
  ~IWorkerClient() = default;
};

class CWorkerThread {
 public:
  // The thread waits on two events of its own and on up to this many handles in all.
  static constexpr win::DWORD kMaxHandles = 64;

  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  ~CWorkerThread();

  // Starts the thread and returns once it has read its (empty) handle list.
  win::HRESULT Initialize();
  // Returns once the thread waits on the new handle as well. E_INVALIDARG past kMaxHandles.
  win::HRESULT AddHandle(win::HANDLE handle, IWorkerClient* client, std::uintptr_t parameter);
  // Asks the thread to end and waits for it at most `milliseconds`.
  win::HRESULT Shutdown(win::DWORD milliseconds = 10000);

  bool Started() const { return state_ != nullptr; }

 private:
  struct State;
  static win::DWORD ThreadMain(void* state);

  std::shared_ptr<State> state_;
  win::HANDLE thread_ = nullptr;
};
