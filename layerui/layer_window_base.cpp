#include "layerui/layer_window_base.h"

#include "layerui/layer_draw.h"
#include "platform/commctrl.h"
#include "platform/module.h"
#include "platform/osinfo.h"

using namespace win;

namespace {

RECT ClientOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return r;
}

bool SameSize(HBITMAP bitmap, const RECT& client) {
  BITMAP info;
  if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return false;
  return info.bmWidth == client.right - client.left && info.bmHeight == client.bottom - client.top;
}

// The structure size the running Windows version expects (the first version before Vista).
UINT ToolInfoSize() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExW(&v) && v.dwMajorVersion > 5) return sizeof(TOOLINFOW);
  return TTTOOLINFOW_V2_SIZE;
}

}  // namespace

CLayerWindowCore::CLayerWindowCore(bool layered) : layered_(layered), root_(new CLayerControlRootView) {}

CLayerWindowCore::~CLayerWindowCore() {
  root_->Release();
  FreeOutstanding();
  timers_.clear();
  if (surface_) DeleteObject(surface_);
  if (bkCache_) DeleteObject(bkCache_);
}

void CLayerWindowCore::FreeOutstanding() {
  for (RECT* r : outstanding_) delete r;
  outstanding_.clear();
}

BOOL CLayerWindowCore::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD) {
  const BOOL savedHandled = bHandled_;
  struct Restore {
    BOOL& flag;
    BOOL value;
    ~Restore() { flag = value; }
  } restore{bHandled_, savedHandled};

  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  result = 0;
  if (msg >= WM_MOUSEFIRST && msg <= 0x20D && toolTip_) {
    MSG relay{hwnd, msg, wParam, lParam, 0, {}};
    SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }
  bHandled_ = TRUE;
  switch (msg) {
    case WM_CREATE:
      trackingNeeded_ = 1;
      root_->Create(hwnd, this, static_cast<UINT>(-1), ClientOf(hwnd), 0);
      OnLayerCreate();
      InvalidateLayer(nullptr, TRUE);
      break;
    case WM_DESTROY: OnDestroyWindow(); break;
    case WM_NCDESTROY:
      // Updates still queued die with the queue; their rectangles are this window's to free.
      FreeOutstanding();
      bHandled_ = FALSE;
      break;
    case WM_SIZE: {
      const int cx = LOWORD(static_cast<std::uintptr_t>(lParam)), cy = HIWORD(static_cast<std::uintptr_t>(lParam));
      root_->OnMove(0, 0, cx, cy);
      OnLayerSize(RECT{0, 0, cx, cy});
      break;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: OnPaint(reinterpret_cast<HDC>(wParam)); break;
    case WM_ERASEBKGND: result = 1; break;
    case WM_SETCURSOR: {
      BOOL set = FALSE;
      root_->OnSetCursor(hwnd, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)),
                         &set);
      result = set ? 1 : DefWindowProc();
      break;
    }
    case WM_NCHITTEST: result = OnNcHitTest(lParam); break;
    case WM_TIMER:
      root_->OnTimer(static_cast<UINT>(wParam));
      OnLayerTimer(static_cast<UINT>(wParam));
      break;
    case WM_MOUSEMOVE:
      root_->OnMouseMove(wParam, x, y);
      OnLayerMouseMove(wParam, x, y);
      if (trackingNeeded_) {
        TrackMouseLeave();
        trackingNeeded_ = 0;
      }
      break;
    case WM_MOUSEHOVER:
      root_->OnMouseEnter(wParam, x, y);
      OnLayerMouseHover(wParam, x, y);
      break;
    case WM_MOUSELEAVE:
      if (!trackingNeeded_) {
        root_->OnMouseLeave();
        OnLayerMouseLeave();
        trackingNeeded_ = 1;
      }
      break;
    case WM_LBUTTONDOWN: {
      SetCapture(hwnd);
      BOOL handled = TRUE;
      root_->OnLButtonDown(wParam, x, y, &handled);
      OnLayerLButtonDown(wParam, x, y);
      break;
    }
    case WM_LBUTTONUP: {
      BOOL handled = TRUE;
      root_->OnLButtonUp(wParam, x, y, &handled);
      OnLayerLButtonUp(wParam, x, y);
      ReleaseCapture();
      break;
    }
    case WM_LBUTTONDBLCLK: {
      BOOL handled = TRUE;
      root_->OnLButtonDblClk(wParam, x, y, &handled);
      OnLayerLButtonDblClk(wParam, x, y);
      break;
    }
    case WM_RBUTTONDOWN: {
      BOOL handled = TRUE;
      root_->OnRButtonDown(wParam, x, y, &handled);
      OnLayerRButtonDown(wParam, x, y);
      break;
    }
    case WM_RBUTTONUP: {
      BOOL handled = TRUE;
      root_->OnRButtonUp(wParam, x, y, &handled);
      OnLayerRButtonUp(wParam, x, y);
      break;
    }
    case WM_THEMECHANGED:
      bkDirty_ = 1;
      PostMessageW(hwnd, WM_LAYER_UPDATE, 0, 0);
      bHandled_ = FALSE;
      break;
    case WM_LAYER_UPDATE: OnLayerUpdate(lParam); break;
    default: bHandled_ = FALSE; break;
  }
  return bHandled_;
}

void CLayerWindowCore::OnDestroyWindow() {
  if (!timers_.empty() && win::IsWindow(m_hWnd))
    for (UINT id : timers_) KillTimer(m_hWnd, id);
  timers_.clear();
  if (toolTip_) {
    if (win::IsWindow(toolTip_)) DestroyWindow(toolTip_);
    toolTip_ = nullptr;
  }
  toolTipText_.clear();
  OnLayerDestroy();
  root_->OnDestroy();
}

LRESULT CLayerWindowCore::OnNcHitTest(LPARAM lParam) {
  LRESULT hit = DefWindowProc();
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  OnLayerNcHitTest(x, y);
  if (hit != HTCLIENT || !draggable_) return hit;
  POINT p{x, y};
  ScreenToClient(m_hWnd, &p);
  ILayerControl* control = root_->ChildAt(p.x, p.y);
  if (control && !control->IsMouseTransparent()) return hit;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) {
    if (!leftDrag_) {
      PostMessageW(m_hWnd, WM_LAYER_DRAG, 0, 1);
      leftDrag_ = 1;
      dragEnded_ = 0;
    } else if (!dragEnded_) {
      leftDrag_ = 0;
      dragEnded_ = 1;
    }
  } else if (leftDrag_ && !dragEnded_) {
    leftDrag_ = 0;
    dragEnded_ = 1;
  }
  if (GetAsyncKeyState(VK_RBUTTON) < 0) {
    if (!rightDrag_) {
      PostMessageW(m_hWnd, WM_LAYER_DRAG, 1, 1);
      rightDrag_ = 1;
      dragEnded_ = 0;
    } else if (!dragEnded_) {
      rightDrag_ = 0;
      dragEnded_ = 1;
    }
  } else if (rightDrag_ && !dragEnded_) {
    rightDrag_ = 0;
    dragEnded_ = 1;
  }
  return HTCAPTION;
}

HBITMAP CLayerWindowCore::Surface(const RECT& client) {
  if (surface_ && !SameSize(surface_, client)) {
    DeleteObject(surface_);
    surface_ = nullptr;
  }
  if (!surface_) {
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = client.right - client.left;
    info.bmiHeader.biHeight = client.bottom - client.top;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  return surface_;
}

void CLayerWindowCore::Compose(HDC target, const RECT& client) {
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (bkCache_ && !SameSize(bkCache_, client)) {
    DeleteObject(bkCache_);
    bkCache_ = nullptr;
    bkDirty_ = 1;
  }
  if (!bkCache_) {
    bkCache_ = CreateCompatibleBitmap(target, w, h);
    bkDirty_ = 1;
  }
  if (bkCache_) {
    HDC mem = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(mem, bkCache_);
    if (bkDirty_) {
      const int saved = SaveDC(mem);
      DrawBackground(mem, client);
      RestoreDC(mem, saved);
      bkDirty_ = 0;
    }
    BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DrawBeforeControls(target, client);
  DrawControls(target, client);
  DrawAfterControls(target, client);
}

void CLayerWindowCore::OnPaint(HDC given) {
  layer_draw::SetAntialiasText(false);
  if (antialiasText_) layer_draw::SetAntialiasText(true);
  PAINTSTRUCT ps;
  HDC target = given ? given : BeginPaint(m_hWnd, &ps);
  const RECT client = ClientOf(m_hWnd);
  if (HBITMAP surface = Surface(client)) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, surface);
    Compose(mem, client);
    BitBlt(target, 0, 0, client.right - client.left, client.bottom - client.top, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  if (!given) EndPaint(m_hWnd, &ps);
}

std::unique_ptr<RECT> CLayerWindowCore::TakeRect(LPARAM lParam) {
  auto* rect = reinterpret_cast<RECT*>(lParam);
  if (!rect || !outstanding_.erase(rect)) return nullptr;
  return std::unique_ptr<RECT>(rect);
}

void CLayerWindowCore::OnLayerUpdate(LPARAM lParam) {
  const std::unique_ptr<RECT> rect = TakeRect(lParam);
  if (!layered_) {
    layer_draw::SetAntialiasText(false);
    InvalidateRect(m_hWnd, rect.get(), FALSE);
    return;
  }
  if (antialiasText_) layer_draw::SetAntialiasText(true);
  const RECT client = ClientOf(m_hWnd);
  HDC screen = GetDC(nullptr);
  HBITMAP surface = Surface(client);
  if (!surface) {
    ReleaseDC(nullptr, screen);
    return;
  }
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, surface);
  if (rect) {
    HRGN clip = CreateRectRgnIndirect(rect.get());
    SelectClipRgn(mem, clip);
    DeleteObject(clip);
  }
  Compose(mem, client);
  SelectClipRgn(mem, nullptr);
  RECT wr;
  GetWindowRect(m_hWnd, &wr);
  POINT position{wr.left, wr.top};
  SIZE size{wr.right - wr.left, wr.bottom - wr.top};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha_), AC_SRC_ALPHA};
  UpdateLayeredWindow(m_hWnd, screen, &position, &size, mem, &source, 0, &blend, ULW_ALPHA);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

void CLayerWindowCore::DrawBackground(HDC hdc, RECT client) { layer_draw::FillRect(hdc, client, 0x00FF00, 254); }

void CLayerWindowCore::DrawControls(HDC hdc, RECT) { root_->Draw(hdc); }

void CLayerWindowCore::TrackMouseLeave() {
  TRACKMOUSEEVENT tme;
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.hwndTrack = m_hWnd;
  tme.dwHoverTime = HOVER_DEFAULT;
  TrackMouseEvent(&tme);
}

void CLayerWindowCore::UpdateToolTip(BOOL show, const std::u16string& text) {
  if (!toolTip_) {
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, 0, 0, m_hWnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (toolTip_) {
      SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 300);
      SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
    }
  }
  if (!toolTip_) return;
  TOOLINFOW info;
  info.cbSize = ToolInfoSize();
  info.uFlags = TTF_IDISHWND;
  info.hwnd = GetParent(m_hWnd);
  info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  info.hinst = GetModuleHandleW(nullptr);
  if (!show) {
    SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    toolTipText_.clear();
    return;
  }
  if (text == toolTipText_) return;
  toolTipText_ = text;
  SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  info.lpszText = toolTipText_.data();
  SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

BOOL CLayerWindowCore::StartTimer(UINT id, UINT elapse) {
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return FALSE;
  if (timers_.count(id)) return TRUE;
  if (!SetTimer(m_hWnd, id, elapse, nullptr)) return FALSE;
  timers_.insert(id);
  return TRUE;
}

BOOL CLayerWindowCore::StopTimer(UINT id) {
  if (!timers_.count(id)) return FALSE;
  if (m_hWnd && win::IsWindow(m_hWnd)) KillTimer(m_hWnd, id);
  timers_.erase(id);
  return TRUE;
}

BOOL CLayerWindowCore::PostMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(m_hWnd, msg, wParam, lParam);
}

LRESULT CLayerWindowCore::SendMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(m_hWnd, msg, wParam, lParam);
}

void CLayerWindowCore::InvalidateLayer(RECT* rect, BOOL redrawBackground) {
  // A request without the background must not cancel one with it that is still queued.
  if (redrawBackground) bkDirty_ = 1;
  if (!m_hWnd || !PostMessageW(m_hWnd, WM_LAYER_UPDATE, 0, reinterpret_cast<LPARAM>(rect))) {
    delete rect;
    return;
  }
  if (rect) outstanding_.insert(rect);
}

BOOL CLayerWindowCore::CenterWindow(HWND reference) {
  if (!m_hWnd) return FALSE;
  if (!reference) reference = GetWindow(m_hWnd, GW_OWNER);
  RECT self;
  GetWindowRect(m_hWnd, &self);
  MONITORINFO mi;
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT work = mi.rcWork;
  RECT around = work;
  if (reference && IsWindowVisible(reference) && !IsIconic(reference)) GetWindowRect(reference, &around);
  const int w = self.right - self.left, h = self.bottom - self.top;
  int x = (around.left + around.right) / 2 - w / 2;
  int y = (around.top + around.bottom) / 2 - h / 2;
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  return SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
