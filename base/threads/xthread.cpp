#include "base/threads/xthread.h"

#include "platform/com.h"

CXThread::~CXThread() {
  worker_.Shutdown(10000);
  if (startEvent_ != nullptr) win::CloseHandle(startEvent_);
}

bool CXThread::Start(int parameter, IThreadCallback* callback) {
  if (running_ == 1) return false;
  if (initialized_ == 0) {
    if (!worker_.Started() && win::FAILED(worker_.Initialize())) return false;
    if (startEvent_ == nullptr) {
      startEvent_ = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (startEvent_ == nullptr) return false;
    }
    callback_ = callback;
    if (win::FAILED(worker_.AddHandle(startEvent_, this, 0))) return false;
    initialized_ = 1;
  }
  parameter_ = parameter;
  win::SetEvent(startEvent_);
  return true;
}

bool CXThread::IsRunning() const { return running_ == 1; }

win::HRESULT CXThread::Execute(std::uintptr_t, win::HANDLE) {
  win::CoInitialize(nullptr);
  running_ = 1;
  if (IThreadCallback* callback = callback_.load()) {
    try {
      callback->Run(static_cast<int>(parameter_.load()));
    } catch (...) {
      // Out of memory inside a run: the thread stays usable for the next one.
    }
  }
  running_ = 0;
  win::CoUninitialize();
  return 0;
}

win::HRESULT CXThread::CloseHandle(win::HANDLE) { return 0; }
