#pragma once
// The skinned window: a borderless popup that composes its control tree off-screen into a
// 32-bit surface and presents it with per-pixel alpha (layered traits) or through WM_PAINT.
#include <memory>
#include <set>
#include <string>

#include "layerui/atl_window.h"
#include "layerui/layer_control_group.h"
#include "layerui/layer_window.h"

// Everything of CLayerWindowBase that does not depend on the concrete window's type.
class CLayerWindowCore : public ATL::CWindowImplRoot, public ILayerWindow {
 public:
  explicit CLayerWindowCore(bool layered);
  ~CLayerWindowCore() override;

  win::BOOL ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                                 win::LRESULT& result, win::DWORD mapId) override;

  virtual void OnLayerCreate() {}
  virtual void OnLayerDestroy() {}
  virtual void OnLayerSize(win::RECT client) {}
  virtual void OnLayerTimer(win::UINT id) {}
  virtual void OnLayerMouseMove(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerMouseHover(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerMouseLeave() {}
  virtual void OnLayerLButtonDown(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerLButtonUp(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerLButtonDblClk(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerRButtonDown(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerRButtonUp(win::WPARAM keys, int x, int y) {}
  virtual void OnLayerNcHitTest(int x, int y) {}
  virtual void DrawBackground(win::HDC hdc, win::RECT client);
  virtual void DrawBeforeControls(win::HDC hdc, win::RECT client) {}
  virtual void DrawControls(win::HDC hdc, win::RECT client);
  virtual void DrawAfterControls(win::HDC hdc, win::RECT client) {}
  virtual void TrackMouseLeave();

  int IsShowOutline() override { return outline_; }
  void SetShowOutline(int show) override { outline_ = show; }
  win::HWND GetHwnd() override { return m_hWnd; }
  void UpdateToolTip(win::BOOL show, const std::u16string& text) override;
  win::BOOL StartTimer(win::UINT id, win::UINT elapse) override;
  win::BOOL StopTimer(win::UINT id) override;
  win::BOOL PostMsg(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
  win::LRESULT SendMsg(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
  void InvalidateLayer(win::RECT* rect, win::BOOL redrawBackground) override;

  CLayerControlRootView* GetRootView() const { return root_; }
  void SetWindowAlpha(int alpha) { alpha_ = alpha; }
  void SetDraggable(win::BOOL draggable) { draggable_ = draggable; }
  void SetAntialiasedText(win::BOOL on) { antialiasText_ = on; }
  win::HWND GetToolTipWindow() const { return toolTip_; }
  const std::set<win::UINT>& RunningTimers() const { return timers_; }
  // Centres a popup on `reference` (default: its owner), or on the work area of its monitor when
  // the reference is missing, hidden or minimized; then keeps it inside that work area.
  win::BOOL CenterWindow(win::HWND reference = nullptr);

 protected:
  win::BOOL bHandled_ = TRUE;

 private:
  win::LRESULT OnNcHitTest(win::LPARAM lParam);
  void OnPaint(win::HDC given);
  void OnLayerUpdate(win::LPARAM lParam);
  void OnDestroyWindow();
  // The rectangle of a WM_LAYER_UPDATE, taken back from the outstanding ones; null for the whole
  // client (or a pointer this window did not post).
  std::unique_ptr<win::RECT> TakeRect(win::LPARAM lParam);
  win::HBITMAP Surface(const win::RECT& client);
  void Compose(win::HDC target, const win::RECT& client);
  void FreeOutstanding();

  bool layered_;
  int outline_ = 0;
  win::HBITMAP surface_ = nullptr;
  win::HBITMAP bkCache_ = nullptr;
  win::BOOL bkDirty_ = 1;
  int alpha_ = 255;
  win::BOOL trackingNeeded_ = 1;
  CLayerControlRootView* root_;
  std::set<win::UINT> timers_;
  win::HWND toolTip_ = nullptr;
  std::u16string toolTipText_;
  win::BOOL leftDrag_ = 0, dragEnded_ = 0, rightDrag_ = 0;
  win::BOOL draggable_ = 1;
  win::BOOL antialiasText_ = 0;
  std::set<win::RECT*> outstanding_;
};

template <class T, class TWinTraits>
class CLayerWindowBase : public CLayerWindowCore {
 public:
  CLayerWindowBase() : CLayerWindowCore((TWinTraits::GetWndExStyle(0) & win::WS_EX_LAYERED) != 0) {}
  // T may declare `static win::LPCWSTR GetWndClassName()` to name its class.
  static win::LPCWSTR GetWndClassName() { return nullptr; }
  win::HWND Create(win::HWND parent, const win::RECT& rect = rcDefault, win::LPCWSTR name = nullptr,
                   win::DWORD style = 0, win::DWORD exStyle = 0) {
    return CreateImpl(parent, rect, name, TWinTraits::GetWndStyle(style), TWinTraits::GetWndExStyle(exStyle),
                      T::GetWndClassName());
  }
};

// WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, per-pixel alpha.
using CLayeredWinTraits = ATL::CWinTraits<0x86020000, win::WS_EX_LAYERED>;
