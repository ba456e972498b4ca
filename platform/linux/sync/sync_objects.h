#pragma once
// Events, mutexes and threads as kernel objects of the Linux backend.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/linux/core/kernel_object.h"
#include "platform/linux/sync/named_object.h"
#include "platform/types.h"

namespace win::backend {

// A readable-when-signalled eventfd. Callers keep it in step with the state they guard: Raise
// when the state becomes signalled, Drain when it stops being so.
class SignalFd {
 public:
  SignalFd();
  ~SignalFd();
  SignalFd(const SignalFd&) = delete;
  SignalFd& operator=(const SignalFd&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Raise();
  void Drain();

 private:
  int fd_;
};

// Objects whose successful TryAcquire changed them (an auto-reset event reset, a mutex taken)
// can be given back: a wait for all objects that could not take every one undoes the others.
class Revertible {
 public:
  virtual ~Revertible() = default;
  virtual void UndoAcquire() = 0;
};

class EventObject : public KernelObject, public Revertible {
 public:
  // Unnamed: state kept in this process.
  EventObject(bool manualReset, bool initialState);
  // Named: state kept in the shared slot (initialised by the creator).
  explicit EventObject(std::shared_ptr<NamedSlot> slot);
  bool ok() const { return slot_ || signal_.ok(); }

  void Set();
  void Reset();

  bool Waitable() const override { return true; }
  int WaitFd() const override { return slot_ ? -1 : signal_.fd(); }
  bool TryAcquire() override;
  void UndoAcquire() override;

 private:
  std::shared_ptr<NamedSlot> slot_;
  bool manualReset_ = false;
  std::mutex lock_;
  bool signalled_ = false;
  SignalFd signal_;
};

class MutexObject : public KernelObject, public Revertible, public std::enable_shared_from_this<MutexObject> {
 public:
  explicit MutexObject(std::shared_ptr<NamedSlot> slot = nullptr);
  bool ok() const { return signal_.ok(); }

  // False (ERROR_NOT_OWNER) when the calling thread does not own it.
  bool Release();
  // Called when an owning thread ends.
  void AbandonBy(DWORD threadId);

  bool Waitable() const override { return true; }
  // Named mutexes freed by other processes are only noticed by polling.
  int WaitFd() const override { return slot_ ? -1 : signal_.fd(); }
  bool TryAcquire() override;
  bool Abandoned() const override { return abandoned_; }
  void UndoAcquire() override { Release(); }

 private:
  std::shared_ptr<NamedSlot> slot_;
  std::mutex lock_;
  DWORD owner_ = 0;
  DWORD count_ = 0;
  bool pendingAbandon_ = false;  // unnamed: the last owner ended holding it
  std::atomic<bool> abandoned_{false};
  SignalFd signal_;  // raised whenever the mutex is freed in this process
};

// Abandons the mutexes the calling thread still owns (run as a thread ends).
void AbandonOwnedMutexes();

class ThreadObject : public KernelObject {
 public:
  ThreadObject() = default;
  bool Waitable() const override { return true; }
  int WaitFd() const override { return done_.fd(); }
  bool TryAcquire() override { return finished_.load(); }

  void Finish(DWORD exitCode);
  DWORD ExitCode() const { return exitCode_.load(); }
  DWORD Id() const { return id_.load(); }

  // Start gate for suspended threads, and the handshake that publishes the new thread's id.
  void WaitUntilResumed();
  DWORD Resume();
  void SetId(DWORD id);
  DWORD WaitForId();
  void SetSuspended() { suspended_ = 1; }

 private:
  SignalFd done_;
  std::atomic<bool> finished_{false};
  std::atomic<DWORD> exitCode_{STILL_ACTIVE};
  std::atomic<DWORD> id_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  DWORD suspended_ = 0;
};

}  // namespace win::backend
