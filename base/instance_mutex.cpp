#include "base/instance_mutex.h"

#include <atomic>

namespace {

std::atomic<CInstanceMutex::ShowOtherInstanceFn> g_showOther{nullptr};

}  // namespace

CInstanceMutex g_instanceMutex;

void CInstanceMutex::SetShowOtherInstance(ShowOtherInstanceFn show) { g_showOther = show; }

CInstanceMutex::CInstanceMutex() { win::InitializeCriticalSection(&lock_); }

CInstanceMutex::~CInstanceMutex() {
  ReleaseAll();
  win::DeleteCriticalSection(&lock_);
}

bool CInstanceMutex::CheckSingleInstance() {
  win::HANDLE mutex = win::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  if (!mutex) return true;
  if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) {
    win::CloseHandle(mutex);
    if (auto show = g_showOther.load()) show();
    return false;
  }
  win::EnterCriticalSection(&lock_);
  handles_.push_back(mutex);
  win::LeaveCriticalSection(&lock_);
  return true;
}

win::BOOL CInstanceMutex::ReleaseAll() {
  win::EnterCriticalSection(&lock_);
  std::vector<win::HANDLE> held = std::move(handles_);
  handles_.clear();
  win::LeaveCriticalSection(&lock_);
  for (win::HANDLE h : held) win::CloseHandle(h);
  return TRUE;
}
