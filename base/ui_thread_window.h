#pragma once
// The hidden window through which worker threads run code on the UI thread: a worker binds a
// call (ISimpleBind) and RunOnUIThread sends it to the window, which invokes it on the thread
// that created the window and returns when it has run.
#include <string>

#include "base/threads/simple_bind.h"
#include "platform/window.h"

inline constexpr win::UINT WM_UI_THREAD_INVOKE = 3002;  // wParam: the ISimpleBind*

class CUIThreadWindow {
 public:
  CUIThreadWindow() = default;
  CUIThreadWindow(const CUIThreadWindow&) = delete;
  CUIThreadWindow& operator=(const CUIThreadWindow&) = delete;

  // The message map: handles WM_UI_THREAD_INVOKE (result 1); everything else goes to the
  // default procedure.
  virtual win::BOOL ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                                         win::LRESULT& result);
  virtual ~CUIThreadWindow();
  virtual win::WNDPROC GetWindowProc();
  virtual void OnFinalMessage(win::HWND) {}

  // Registers the window class and creates the hidden popup on the calling thread.
  win::HWND Create();
  win::HWND m_hWnd = nullptr;

 private:
  static win::LRESULT WindowProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  std::u16string className_;
};

// Creates the process's window on this thread once; true when it exists.
bool CreateUIThreadWindow();
// Runs bind->Invoke() on the UI thread and returns when it has run; without the window the
// call is dropped.
void RunOnUIThread(ISimpleBind* bind);
