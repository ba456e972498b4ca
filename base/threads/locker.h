#pragma once
// Locks of the program: one interface, one critical-section lock, one scoped holder.
#include "platform/sync.h"

namespace _BaseModule {

class ILocker {
 public:
  virtual win::BOOL Lock() = 0;
  virtual win::BOOL Unlock() = 0;
};

// Re-entrant for the thread that holds it.
class CCriticalSection : public ILocker {
 public:
  CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  win::BOOL Lock() override;
  win::BOOL Unlock() override;
  virtual ~CCriticalSection();

 private:
  win::CRITICAL_SECTION section_;
};

class CAutoLocker {
 public:
  explicit CAutoLocker(ILocker* locker) : locker_(locker) {
    if (locker_ != nullptr) locker_->Lock();
  }
  CAutoLocker(const CAutoLocker&) = delete;
  CAutoLocker& operator=(const CAutoLocker&) = delete;
  virtual ~CAutoLocker() {
    if (locker_ != nullptr) locker_->Unlock();
    locker_ = nullptr;
  }

 private:
  ILocker* locker_;
};

}  // namespace _BaseModule
