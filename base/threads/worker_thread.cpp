#include "base/threads/worker_thread.h"

#include <vector>

namespace {

struct Entry {
  win::HANDLE handle;
  IWorkerClient* client;
  std::uintptr_t parameter;
};

}  // namespace

// Shared with the thread itself, so a thread that outlives a timed-out shutdown never reads
// freed memory.
struct CWorkerThread::State {
  State() {
    win::InitializeCriticalSection(&listLock);
    win::InitializeCriticalSection(&addLock);
  }
  ~State() {
    for (win::HANDLE h : {shutdown, refresh, listRead})
      if (h != nullptr) win::CloseHandle(h);
    win::DeleteCriticalSection(&listLock);
    win::DeleteCriticalSection(&addLock);
  }

  win::CRITICAL_SECTION listLock;
  win::CRITICAL_SECTION addLock;  // one registration at a time, each waits for its re-read
  std::vector<Entry> entries;
  win::HANDLE shutdown = nullptr;
  win::HANDLE refresh = nullptr;
  win::HANDLE listRead = nullptr;
  std::shared_ptr<State> self;  // the thread's own reference
};

CWorkerThread::~CWorkerThread() { Shutdown(); }

win::HRESULT CWorkerThread::Initialize() {
  if (state_) return win::S_FALSE;
  auto state = std::make_shared<State>();
  state->shutdown = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state->refresh = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  state->listRead = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (state->shutdown == nullptr || state->refresh == nullptr || state->listRead == nullptr)
    return win::HRESULT_FROM_WIN32(win::GetLastError());

  state->self = state;
  win::DWORD id = 0;
  thread_ = win::CreateThread(nullptr, 0, &CWorkerThread::ThreadMain, state.get(), 0, &id);
  if (thread_ == nullptr) {
    const win::DWORD error = win::GetLastError();
    state->self.reset();
    return win::HRESULT_FROM_WIN32(error);
  }
  state_ = std::move(state);
  const win::HANDLE started[] = {state_->listRead, thread_};
  if (win::WaitForMultipleObjects(2, started, FALSE, win::INFINITE) != win::WAIT_OBJECT_0) {
    Shutdown(10000);
    return win::E_FAIL;
  }
  return win::S_OK;
}

win::HRESULT CWorkerThread::AddHandle(win::HANDLE handle, IWorkerClient* client, std::uintptr_t parameter) {
  if (!state_ || handle == nullptr || client == nullptr) return win::E_INVALIDARG;
  win::EnterCriticalSection(&state_->addLock);
  win::EnterCriticalSection(&state_->listLock);
  const bool full = state_->entries.size() + 2 >= kMaxHandles;
  if (!full) state_->entries.push_back({handle, client, parameter});
  win::LeaveCriticalSection(&state_->listLock);
  win::HRESULT result = win::E_INVALIDARG;
  if (!full) {
    win::SetEvent(state_->refresh);
    const win::HANDLE reread[] = {state_->listRead, thread_};
    result =
        win::WaitForMultipleObjects(2, reread, FALSE, win::INFINITE) == win::WAIT_OBJECT_0 ? win::S_OK : win::E_FAIL;
  }
  win::LeaveCriticalSection(&state_->addLock);
  return result;
}

win::HRESULT CWorkerThread::Shutdown(win::DWORD milliseconds) {
  if (!state_) return win::S_FALSE;
  win::SetEvent(state_->shutdown);
  const bool ended = win::WaitForSingleObject(thread_, milliseconds) == win::WAIT_OBJECT_0;
  win::CloseHandle(thread_);
  thread_ = nullptr;
  state_.reset();
  return ended ? win::S_OK : win::HRESULT_FROM_WIN32(win::ERROR_TIMEOUT);
}

win::DWORD CWorkerThread::ThreadMain(void* param) {
  State* state = static_cast<State*>(param);
  std::shared_ptr<State> keep = std::move(state->self);

  std::vector<win::HANDLE> handles;
  std::vector<Entry> entries;
  auto reread = [&] {
    win::EnterCriticalSection(&state->listLock);
    entries = state->entries;
    win::LeaveCriticalSection(&state->listLock);
    handles = {state->shutdown, state->refresh};
    for (const Entry& e : entries) handles.push_back(e.handle);
    win::SetEvent(state->listRead);
  };
  reread();

  for (;;) {
    const win::DWORD r =
        win::WaitForMultipleObjects(static_cast<win::DWORD>(handles.size()), handles.data(), FALSE, win::INFINITE);
    if (r == win::WAIT_OBJECT_0) break;
    if (r == win::WAIT_OBJECT_0 + 1) {
      reread();
      continue;
    }
    if (r >= win::WAIT_OBJECT_0 + 2 && r < win::WAIT_OBJECT_0 + handles.size()) {
      const Entry& e = entries[r - win::WAIT_OBJECT_0 - 2];
      e.client->Execute(e.parameter, e.handle);
      continue;
    }
    break;  // a failed wait would only fail again
  }
  return 0;
}
