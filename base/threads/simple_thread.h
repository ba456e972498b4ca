#pragma once
// A thread handle with its id; the users start the thread themselves and fill it in.
#include "platform/handle.h"
#include "platform/types.h"

class CSimpleThread {
 public:
  using ThreadProc = unsigned (*)(void*);

  CSimpleThread() = default;
  CSimpleThread(const CSimpleThread&) = delete;
  CSimpleThread& operator=(const CSimpleThread&) = delete;
  virtual ~CSimpleThread();

  win::HANDLE handle = nullptr;
  win::DWORD threadId = static_cast<win::DWORD>(-1);
  win::DWORD reserved[3] = {0, 0, 0};
  ThreadProc proc = nullptr;
};
