#include "platform/linux/sync/wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/core/pseudo_handles.h"
#include "platform/linux/sync/sync_objects.h"

namespace win::backend {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollTickMs = 5;

// Wait-all attempts in this process take every object in one go under this lock, so two of
// them cannot keep undoing each other.
std::mutex g_waitAllLock;

void Undo(KernelObject& object) {
  if (auto* revertible = dynamic_cast<Revertible*>(&object)) revertible->UndoAcquire();
}

}  // namespace

DWORD WaitForObjectsEx(std::span<const HANDLE> handles, bool waitAll, DWORD timeoutMs, int extraFd) {
  const std::size_t count = handles.size();
  if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && extraFd < 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (HANDLE h : handles) {
    auto object = LookupWaitableObject(h);
    if (!object || !object->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      for (auto& earlier : objects)
        if (earlier == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    }
    objects.push_back(std::move(object));
  }

  // One attempt; on failure `blockers` says which objects to wait for.
  std::vector<std::size_t> blockers;
  auto attempt = [&]() -> std::optional<DWORD> {
    blockers.clear();
    if (!waitAll) {
      for (std::size_t i = 0; i < count; ++i)
        if (objects[i]->TryAcquire())
          return static_cast<DWORD>((objects[i]->Abandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
      for (std::size_t i = 0; i < count; ++i) blockers.push_back(i);
      return std::nullopt;
    }
    std::lock_guard guard(g_waitAllLock);
    for (std::size_t i = 0; i < count; ++i) {
      if (objects[i]->TryAcquire()) continue;
      for (std::size_t j = 0; j < i; ++j) Undo(*objects[j]);
      // Objects already seen ready are not waited for, else a manual-reset event would spin us.
      blockers.push_back(i);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i)
      if (objects[i]->Abandoned()) return static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    return WAIT_OBJECT_0;
  };

  const bool infinite = timeoutMs == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  bool extraReady = false;
  bool timedOut = false;
  std::vector<pollfd> fds;
  for (;;) {
    if (auto result = attempt()) return *result;
    if (extraReady) return static_cast<DWORD>(WAIT_OBJECT_0 + count);
    if (timedOut) return WAIT_TIMEOUT;

    fds.clear();
    bool needTick = false;
    for (std::size_t i : blockers) {
      const int fd = objects[i]->WaitFd();
      if (fd >= 0)
        fds.push_back({fd, POLLIN, 0});
      else
        needTick = true;
    }
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});

    int waitMs = -1;
    if (!infinite) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
    }
    if (needTick && (waitMs < 0 || waitMs > kPollTickMs)) waitMs = kPollTickMs;
    const int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno != EINTR) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (ready > 0 && extraFd >= 0) extraReady = (fds.back().revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (!infinite && Clock::now() >= deadline) timedOut = true;
  }
}

}  // namespace win::backend
