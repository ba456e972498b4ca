// Window classes: registration, lookup by name or atom, class longs.
#include <algorithm>

#include "platform/error.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend::user {

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  auto& g = Global();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, c] : g.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = g.classes.find(UpperName(name));
  return it == g.classes.end() ? nullptr : it->second;
}

}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
      wc->cbWndExtra > 40000 || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& g = Global();
  std::lock_guard guard(g.lock);
  const std::u16string key = UpperName(NameOf(wc->lpszClassName));
  if (g.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = NameOf(wc->lpszClassName);
  c->atom = g.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->icon = wc->hIcon;
  g.classes.emplace(key, c);
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  g.classes.erase(UpperName(c->name));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  auto c = FindClassLocked(className);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->hIcon = c->icon;
  out->lpszClassName = className;
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
  auto w = ValidWindow(hwnd);
  if (!w || !buffer || capacity <= 0) return 0;
  const std::u16string& name = w->cls->name;
  const int n = std::min<int>(static_cast<int>(name.size()), capacity - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

std::uintptr_t GetClassLongPtrW(HWND hwnd, int index) {
  auto w = ValidWindow(hwnd);
  if (!w) return 0;
  if (index == GCLP_HCURSOR) return reinterpret_cast<std::uintptr_t>(w->cls->cursor);
  if (index == GCLP_HBRBACKGROUND) return reinterpret_cast<std::uintptr_t>(w->cls->background);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

}  // namespace win
