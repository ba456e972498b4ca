#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/error.h"
#include "platform/linux/process/process_object.h"
#include "platform/linux/sync/sync_objects.h"
#include "platform/thread.h"

namespace win {
namespace {

HANDLE StartThread(std::function<DWORD()> body, DWORD creationFlags, DWORD* threadId) {
  auto object = std::make_shared<backend::ThreadObject>();
  if (creationFlags & CREATE_SUSPENDED) object->SetSuspended();
  try {
    std::thread([object, body = std::move(body)] {
      object->SetId(GetCurrentThreadId());
      object->WaitUntilResumed();
      const DWORD code = body();
      backend::AbandonOwnedMutexes();  // before the handle is signalled, so waiters see it
      object->Finish(code);
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const DWORD id = object->WaitForId();
  if (threadId) *threadId = id;
  return backend::InsertObject(std::move(object));
}

}  // namespace

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return StartThread([start, parameter] { return start(parameter); }, creationFlags, threadId);
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned initFlag,
                              unsigned* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD id = 0;
  HANDLE h = StartThread([start, argument] { return static_cast<DWORD>(start(argument)); }, initFlag, &id);
  if (threadId) *threadId = id;
  return reinterpret_cast<std::uintptr_t>(h);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = backend::LookupObject(thread);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto t = std::dynamic_pointer_cast<backend::ThreadObject>(object)) {
    *exitCode = t->ExitCode();
    return TRUE;
  }
  // The first thread of a started program (hThread): it ends with its process.
  if (auto p = std::dynamic_pointer_cast<backend::ProcessObject>(object)) {
    *exitCode = p->ExitCode();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD ResumeThread(HANDLE thread) {
  auto object = backend::LookupObjectAs<backend::ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  return object->Resume();
}

DWORD GetThreadId(HANDLE thread) {
  auto object = backend::LookupObjectAs<backend::ThreadObject>(thread);
  return object ? object->Id() : 0;
}

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace win
