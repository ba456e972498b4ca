// The one home of the process's window state, and the lookups every part of user32 shares.
#include "platform/error.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {

State& Global() {
  static State* state = new State;  // used by thread-exit hooks that may run after static teardown
  return *state;
}

std::shared_ptr<Window> FindLocked(HWND hwnd) {
  auto& g = Global();
  auto it = g.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == g.windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> Find(HWND hwnd) {
  std::lock_guard guard(Global().lock);
  return FindLocked(hwnd);
}

std::u16string NameOf(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name))
    return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(name)));
  return std::u16string(name);
}

bool SameThreadOrFail(const std::shared_ptr<Window>& w) {
  if (w->threadId == CurrentThreadId()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

std::shared_ptr<Window> ValidWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

std::u16string UpperName(std::u16string_view name) {
  std::u16string upper(name);
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper;
}

bool IsLocalHwnd(HWND hwnd) {
  const auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  return (v >> 20) == CurrentProcessId() && (v & 0xFFFFF) != 0;
}

DWORD ProcessOfHwnd(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd) >> 20); }

}  // namespace win::backend::user
