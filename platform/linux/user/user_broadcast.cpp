// Messages to every top-level window of the machine (HWND_BROADCAST), and sends with a time limit.
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {

std::vector<HWND> MachineTopLevelWindows() {
  std::vector<HWND> out;
  {
    auto& g = Global();
    std::lock_guard guard(g.lock);
    for (const auto& [id, w] : g.windows)
      if (w->topLevel && !w->messageOnly) out.push_back(w->hwnd);
  }
  Machine* machine = Machine::Current();
  if (!machine) return out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(machine->RunDir() / "windows", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".win") continue;
    const std::string stem = it->path().stem().string();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(stem.c_str(), &end, 16);
    if (stem.empty() || *end || !value) continue;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    if (!IsLocalHwnd(hwnd) && IsForeignWindowAlive(hwnd)) out.push_back(hwnd);
  }
  return out;
}

BOOL BroadcastPost(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window that cannot take it (its queue full, its process gone) does not fail the broadcast.
  for (HWND hwnd : MachineTopLevelWindows()) PostMessageW(hwnd, msg, wParam, lParam);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win::backend::user

namespace win {

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout, DWORD_PTR* result) {
  using namespace backend::user;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  if (hwnd == HWND_BROADCAST) {
    for (HWND target : MachineTopLevelWindows()) {
      if (IsLocalHwnd(target)) {
        bool timedOut = false;
        SendToWindow(target, msg, wParam, lParam, deadline, &timedOut);
      } else {
        PostMessageW(target, msg, wParam, lParam);
      }
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
  }
  if (!IsLocalHwnd(hwnd)) {
    if (!PostMessageW(hwnd, msg, wParam, lParam)) return 0;
    if (result) *result = 0;
    return 1;
  }
  if (!Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool timedOut = false;
  const LRESULT answer = SendToWindow(hwnd, msg, wParam, lParam, deadline, &timedOut);
  if (timedOut) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(answer);
  return 1;
}

}  // namespace win
