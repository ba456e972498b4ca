#include "base/threads/locker.h"

namespace _BaseModule {

CCriticalSection::CCriticalSection() { win::InitializeCriticalSection(&section_); }

CCriticalSection::~CCriticalSection() { win::DeleteCriticalSection(&section_); }

win::BOOL CCriticalSection::Lock() {
  win::EnterCriticalSection(&section_);
  return TRUE;
}

win::BOOL CCriticalSection::Unlock() {
  win::LeaveCriticalSection(&section_);
  return TRUE;
}

}  // namespace _BaseModule
