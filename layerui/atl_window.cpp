#include "layerui/atl_window.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/module.h"

using namespace win;

namespace ATL {

const RECT CWindow::rcDefault{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace {

// The object being created on each thread, bound to its handle by the first message.
thread_local CWindowImplRoot* t_creating = nullptr;

struct Bindings {
  std::mutex lock;
  std::map<HWND, CWindowImplRoot*> byHandle;
};
Bindings& Bound() {
  static Bindings* b = new Bindings;
  return *b;
}

CWindowImplRoot* Lookup(HWND hwnd) {
  auto& b = Bound();
  std::lock_guard hold(b.lock);
  auto it = b.byHandle.find(hwnd);
  return it == b.byHandle.end() ? nullptr : it->second;
}

void Bind(HWND hwnd, CWindowImplRoot* object) {
  auto& b = Bound();
  std::lock_guard hold(b.lock);
  if (object)
    b.byHandle[hwnd] = object;
  else
    b.byHandle.erase(hwnd);
}

}  // namespace

CWindowImplRoot::~CWindowImplRoot() {
  if (m_hWnd) Bind(m_hWnd, nullptr);
  if (!className_.empty()) UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
}

LRESULT CWindowImplRoot::DefWindowProc() {
  const MSG* m = m_pCurrentMsg;
  return m ? CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, m->message, m->wParam, m->lParam) : 0;
}

LRESULT CWindowImplRoot::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, msg, wParam, lParam);
}

HWND CWindowImplRoot::CreateImpl(HWND parent, const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle,
                                 LPCWSTR className) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  std::u16string cls;
  if (className) {
    cls = className;
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "ATL:%p", static_cast<void*>(this));
    for (const char* p = buf; *p; ++p) cls.push_back(static_cast<char16_t>(*p));
  }
  WNDCLASSEXW existing;
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(module, cls.c_str(), &existing)) {
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = GetWindowProc();
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassExW(&wc)) return nullptr;
    className_ = cls;
  }
  t_creating = this;
  HWND hwnd = CreateWindowExW(exStyle, cls.c_str(), name, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, nullptr, module, nullptr);
  t_creating = nullptr;
  return hwnd;
}

LRESULT CWindowImplRoot::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowImplRoot* self = Lookup(hwnd);
  if (!self && t_creating) {
    self = t_creating;
    t_creating = nullptr;
    self->m_hWnd = hwnd;
    Bind(hwnd, self);
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  MSG current{hwnd, msg, wParam, lParam, 0, {}};
  const MSG* saved = self->m_pCurrentMsg;
  self->m_pCurrentMsg = &current;
  LRESULT result = 0;
  const BOOL handled = self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
  self->m_pCurrentMsg = saved;
  if (!handled) result = CallWindowProcW(self->m_pfnSuperWindowProc, hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    Bind(hwnd, nullptr);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hwnd);
  }
  return result;
}

}  // namespace ATL
