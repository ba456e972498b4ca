#pragma once
// Lazily created process-wide objects: class T : public CSingletonT<T>. Neither the instance
// nor its lock is ever destroyed.
#include <atomic>

#include "base/threads/locker.h"

template <typename T>
class CSingletonT {
 public:
  static T* GetInstance() {
    if (lock_.load(std::memory_order_acquire) == nullptr) {
      StaticSection& guard = Guard();
      win::EnterCriticalSection(&guard.section);
      if (lock_.load(std::memory_order_relaxed) == nullptr)
        lock_.store(new _BaseModule::CCriticalSection, std::memory_order_release);
      win::LeaveCriticalSection(&guard.section);
    }
    _BaseModule::ILocker* lock = lock_.load(std::memory_order_acquire);
    if (lock == nullptr) return nullptr;

    if (T* existing = instance_.load(std::memory_order_acquire)) return existing;
    _BaseModule::CAutoLocker hold(lock);
    if (instance_.load(std::memory_order_relaxed) == nullptr) instance_.exchange(new T, std::memory_order_seq_cst);
    return instance_.load(std::memory_order_acquire);
  }

 protected:
  CSingletonT() = default;
  CSingletonT(const CSingletonT&) = delete;
  CSingletonT& operator=(const CSingletonT&) = delete;

 private:
  // Guards only the creation of the lock object. Built on first use rather than by a static
  // initialiser, so a singleton asked for during another object's static initialisation
  // never meets an uninitialised section.
  struct StaticSection {
    StaticSection() { win::InitializeCriticalSection(&section); }
    win::CRITICAL_SECTION section;
  };
  static StaticSection& Guard() {
    static StaticSection* guard = new StaticSection;  // outlives every static destructor
    return *guard;
  }

  inline static std::atomic<_BaseModule::CCriticalSection*> lock_{nullptr};
  inline static std::atomic<T*> instance_{nullptr};
};
