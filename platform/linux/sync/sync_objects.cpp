#include "platform/linux/sync/sync_objects.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/error.h"
#include "platform/thread.h"

namespace win::backend {

SignalFd::SignalFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
SignalFd::~SignalFd() {
  if (fd_ >= 0) close(fd_);
}
void SignalFd::Raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}
void SignalFd::Drain() {
  std::uint64_t value;
  [[maybe_unused]] auto n = read(fd_, &value, sizeof value);
}

// ---- events

EventObject::EventObject(bool manualReset, bool initialState) : manualReset_(manualReset) {
  if (initialState) Set();
}

EventObject::EventObject(std::shared_ptr<NamedSlot> slot) : slot_(std::move(slot)) {}

void EventObject::Set() {
  if (slot_) {
    std::atomic_ref(slot_->State()->signalled).store(1);
    return;
  }
  std::lock_guard guard(lock_);
  if (!signalled_) {
    signalled_ = true;
    signal_.Raise();
  }
}

void EventObject::Reset() {
  if (slot_) {
    std::atomic_ref(slot_->State()->signalled).store(0);
    return;
  }
  std::lock_guard guard(lock_);
  if (signalled_) {
    signalled_ = false;
    signal_.Drain();
  }
}

bool EventObject::TryAcquire() {
  if (slot_) {
    SharedObjectState* state = slot_->State();
    if (std::atomic_ref(state->manualReset).load()) return std::atomic_ref(state->signalled).load() != 0;
    std::uint32_t expected = 1;
    return std::atomic_ref(state->signalled).compare_exchange_strong(expected, 0);
  }
  std::lock_guard guard(lock_);
  if (!signalled_) return false;
  if (!manualReset_) {
    signalled_ = false;
    signal_.Drain();
  }
  return true;
}

void EventObject::UndoAcquire() {
  if (slot_ ? std::atomic_ref(slot_->State()->manualReset).load() == 0 : !manualReset_) Set();
}

// ---- mutexes

namespace {

// The mutexes the thread owns, so that they can be abandoned when it ends.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> list;
  ~OwnedMutexes() { AbandonAll(); }
  void AbandonAll() {
    auto doomed = std::move(list);
    list.clear();
    const DWORD me = GetCurrentThreadId();
    for (auto& weak : doomed)
      if (auto mutex = weak.lock()) mutex->AbandonBy(me);
  }
};

thread_local OwnedMutexes t_owned;

}  // namespace

void AbandonOwnedMutexes() { t_owned.AbandonAll(); }

MutexObject::MutexObject(std::shared_ptr<NamedSlot> slot) : slot_(std::move(slot)) { signal_.Raise(); }

bool MutexObject::TryAcquire() {
  const DWORD me = GetCurrentThreadId();
  std::lock_guard guard(lock_);
  if (owner_ == me) {
    if (count_ == 0x7FFFFFFF) return false;
    ++count_;
    abandoned_ = false;
    return true;
  }
  if (owner_ != 0) return false;
  bool abandoned;
  if (slot_) {
    if (!slot_->TryLockOwnership()) return false;
    SharedObjectState* state = slot_->State();
    // A record left behind means the last owner died (or closed its last handle) holding it.
    abandoned = std::atomic_ref(state->ownerPid).load() != 0;
    std::atomic_ref(state->ownerPid).store(static_cast<std::uint32_t>(GetCurrentProcessId()));
    std::atomic_ref(state->ownerTid).store(me);
  } else {
    abandoned = pendingAbandon_;
    pendingAbandon_ = false;
  }
  owner_ = me;
  count_ = 1;
  abandoned_ = abandoned;
  signal_.Drain();
  t_owned.list.push_back(weak_from_this());
  return true;
}

bool MutexObject::Release() {
  const DWORD me = GetCurrentThreadId();
  std::lock_guard guard(lock_);
  if (owner_ != me) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--count_ > 0) return true;
  owner_ = 0;
  if (slot_) {
    std::atomic_ref(slot_->State()->ownerPid).store(0);
    std::atomic_ref(slot_->State()->ownerTid).store(0);
    slot_->UnlockOwnership();
  }
  auto& list = t_owned.list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::weak_ptr<MutexObject>& w) {
                              auto p = w.lock();
                              return !p || p.get() == this;
                            }),
             list.end());
  signal_.Raise();
  return true;
}

void MutexObject::AbandonBy(DWORD threadId) {
  std::lock_guard guard(lock_);
  if (owner_ != threadId) return;
  owner_ = 0;
  count_ = 0;
  if (slot_)
    slot_->UnlockOwnership();  // the owner record stays: the next taker sees the abandonment
  else
    pendingAbandon_ = true;
  signal_.Raise();
}

// ---- threads

void ThreadObject::Finish(DWORD exitCode) {
  exitCode_ = exitCode;
  finished_ = true;
  done_.Raise();
}

void ThreadObject::WaitUntilResumed() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return suspended_ == 0; });
}

DWORD ThreadObject::Resume() {
  std::lock_guard guard(lock_);
  const DWORD previous = suspended_;
  if (suspended_ > 0 && --suspended_ == 0) changed_.notify_all();
  return previous;
}

void ThreadObject::SetId(DWORD id) {
  std::lock_guard guard(lock_);
  id_ = id;
  changed_.notify_all();
}

DWORD ThreadObject::WaitForId() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return id_.load() != 0; });
  return id_;
}

}  // namespace win::backend
