#pragma once
// The small part of the Active Template Library's window classes the toolkit is built on: a
// window object bound to its handle, its message map as a virtual call, the previous window
// procedure for what the map leaves unhandled, and window traits.
#include <string>

#include "platform/window.h"

namespace ATL {

class CWindow {
 public:
  win::HWND m_hWnd = nullptr;
  win::HWND GetHwndValue() const { return m_hWnd; }
  win::BOOL IsWindow() const { return win::IsWindow(m_hWnd); }
  static const win::RECT rcDefault;
};

template <win::DWORD Style, win::DWORD ExStyle>
struct CWinTraits {
  static constexpr win::DWORD GetWndStyle(win::DWORD style) { return style ? style : Style; }
  static constexpr win::DWORD GetWndExStyle(win::DWORD exStyle) { return exStyle ? exStyle : ExStyle; }
};

// The non-template part of CWindowImpl: registration, the window procedure, message dispatch.
class CWindowImplRoot : public CWindow {
 public:
  CWindowImplRoot() = default;
  virtual ~CWindowImplRoot();
  CWindowImplRoot(const CWindowImplRoot&) = delete;
  CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;

  // The message map: TRUE when handled, with the result in `result`.
  virtual win::BOOL ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                                         win::LRESULT& result, win::DWORD mapId) = 0;
  virtual win::WNDPROC GetWindowProc() { return &WindowProc; }
  virtual void OnFinalMessage(win::HWND hwnd) {}

  // The previous window procedure with the message being handled.
  win::LRESULT DefWindowProc();
  win::LRESULT DefWindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  const win::MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

 protected:
  // className null: a generated "ATL:%p" class with the ATL defaults.
  win::HWND CreateImpl(win::HWND parent, const win::RECT& rect, win::LPCWSTR name, win::DWORD style, win::DWORD exStyle,
                       win::LPCWSTR className);

  const win::MSG* m_pCurrentMsg = nullptr;
  win::WNDPROC m_pfnSuperWindowProc = &win::DefWindowProcW;

 private:
  static win::LRESULT WindowProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  std::u16string className_;
};

template <class T, class TBase = CWindow, class TWinTraits = CWinTraits<0, 0>>
class CWindowImpl : public CWindowImplRoot {
 public:
  // T may declare `static win::LPCWSTR GetWndClassName()` to name its class.
  static win::LPCWSTR GetWndClassName() { return nullptr; }
  win::HWND Create(win::HWND parent, const win::RECT& rect = rcDefault, win::LPCWSTR name = nullptr,
                   win::DWORD style = 0, win::DWORD exStyle = 0) {
    return CreateImpl(parent, rect, name, TWinTraits::GetWndStyle(style), TWinTraits::GetWndExStyle(exStyle),
                      T::GetWndClassName());
  }
};

}  // namespace ATL
