#include "base/ui_thread_window.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "base/instance_window.h"

namespace {
using namespace win;

std::atomic<CUIThreadWindow*> g_uiThreadWindow{nullptr};
// The window as workers see it: m_hWnd belongs to the UI thread.
std::atomic<HWND> g_uiThreadHwnd{nullptr};
std::mutex g_createLock;

}  // namespace

CUIThreadWindow::~CUIThreadWindow() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

WNDPROC CUIThreadWindow::GetWindowProc() { return &CUIThreadWindow::WindowProc; }

BOOL CUIThreadWindow::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_UI_THREAD_INVOKE) return FALSE;
  if (auto* bind = reinterpret_cast<ISimpleBind*>(wParam)) bind->Invoke();
  result = 1;
  return TRUE;
}

LRESULT CUIThreadWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CUIThreadWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<CUIThreadWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  LRESULT result = 0;
  if (self && self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) return result;
  result = DefWindowProcW(hwnd, msg, wParam, lParam);
  if (self && msg == WM_NCDESTROY) {
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hwnd);
  }
  return result;
}

HWND CUIThreadWindow::Create() {
  if (className_.empty()) {
    // A generated name, as the window framework makes for its classes.
    char name[32];
    std::snprintf(name, sizeof name, "ATL:%p", static_cast<void*>(this));
    for (const char* p = name; *p; ++p) className_.push_back(static_cast<char16_t>(*p));
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = GetWindowProc();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = className_.c_str();
    if (!RegisterClassExW(&wc)) return nullptr;
  }
  return CreateWindowExW(0, className_.c_str(), u"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, nullptr, this);
}

bool CreateUIThreadWindow() {
  // Keeps the single-instance hand-off (installed at start-up) in every program with this window.
  [[maybe_unused]] static const bool handOff = InstanceHandOffInstalled();
  std::lock_guard guard(g_createLock);
  if (g_uiThreadWindow.load()) return true;
  auto* window = new CUIThreadWindow;  // lives as long as the process
  g_uiThreadWindow.store(window);
  HWND hwnd = window->Create();
  g_uiThreadHwnd.store(hwnd);
  return hwnd != nullptr;
}

void RunOnUIThread(ISimpleBind* bind) {
  HWND hwnd = g_uiThreadHwnd.load();
  // A window that is gone (its thread ended) fails the send: the call is dropped as well.
  if (hwnd && bind) SendMessageW(hwnd, WM_UI_THREAD_INVOKE, reinterpret_cast<WPARAM>(bind), 0);
}
