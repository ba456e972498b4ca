#include "base/threads/simple_thread.h"

CSimpleThread::~CSimpleThread() {
  if (handle != nullptr) {
    win::CloseHandle(handle);
    handle = nullptr;
  }
  threadId = static_cast<win::DWORD>(-1);
  proc = nullptr;
}
