// Default window and dialog procedures, the caption-drag move loop and modal dialogs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/error.h"
#include "platform/linux/user/user_internal.h"
#include "platform/resource.h"

namespace win::backend::user {
namespace {

bool IsButtonOrMove(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// The system's move loop: the window follows the mouse until the button comes up, the
// capture is lost or Escape puts it back. Other messages keep being dispatched meanwhile.
void CaptionDragLoop(HWND hwnd, POINT start) {
  RECT origin;
  if (!GetWindowRect(hwnd, &origin)) return;
  SetCapture(hwnd);
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  for (;;) {
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
    MSG m;
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    if (m.hwnd == hwnd && IsButtonOrMove(m.message)) {
      if (m.message == WM_MOUSEMOVE)
        SetWindowPos(hwnd, nullptr, origin.left + m.pt.x - start.x, origin.top + m.pt.y - start.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (m.message == WM_LBUTTONUP) break;
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
      SetWindowPos(hwnd, nullptr, origin.left, origin.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (IsWindow(hwnd)) {
    if (GetCapture() == hwnd) ReleaseCapture();
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  }
}

void StoreText(const std::shared_ptr<Window>& w, LPCWSTR text) {
  bool publish;
  {
    std::lock_guard guard(Global().lock);
    w->text = text ? std::u16string(text) : std::u16string();
    publish = w->topLevel && !w->messageOnly;
  }
  if (publish) PublishWindow(*w, *w->queue);
}

const std::u16string kDialogClass = u"#32770";

void EnsureDialogClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass.c_str();
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// Skips a menu or class field of a dialog template: 0, 0xFFFF + ordinal, or a string.
const WORD* SkipSzOrOrd(const WORD* p) {
  if (*p == 0) return p + 1;
  if (*p == 0xFFFF) return p + 2;
  while (*p) ++p;
  return p + 1;
}

}  // namespace
}  // namespace win::backend::user

namespace win {
using namespace win::backend;
using namespace win::backend::user;

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return 0;
  auto w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) StoreText(w, cs->lpszName);
      return TRUE;
    }
    case WM_NCHITTEST: {
      RECT r;
      GetWindowRect(hwnd, &r);
      return PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR:
      if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      if (LOWORD(static_cast<std::uintptr_t>(lParam)) != HTCLIENT) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return FALSE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29))) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == static_cast<WPARAM>(HTCAPTION))
        CaptionDragLoop(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      const bool iconic = IsIconic(hwnd);
      if (!(pos->flags & SWP_NOMOVE)) {
        POINT p{0, 0};
        ClientToScreen(hwnd, &p);
        if (HWND parent = w->topLevel ? nullptr : w->parent) ScreenToClient(parent, &p);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        RECT c;
        GetClientRect(hwnd, &c);
        {
          std::lock_guard guard(Global().lock);
          w->needSize = false;
        }
        SendMessageW(hwnd, WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (!w->cls->background) return 0;
      RECT c;
      GetClientRect(hwnd, &c);
      FillRect(reinterpret_cast<HDC>(wParam), &c, w->cls->background);
      return 1;
    }
    case WM_SETTEXT: StoreText(w, reinterpret_cast<LPCWSTR>(lParam)); return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      const int capacity = static_cast<int>(wParam);
      if (!buffer || capacity <= 0) return 0;
      std::lock_guard guard(Global().lock);
      const int n = std::min<int>(static_cast<int>(w->text.size()), capacity - 1);
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard guard(Global().lock);
      return static_cast<LRESULT>(w->text.size());
    }
    default: return 0;
  }
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = Find(dialog);
  if (!w) return 0;
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(dialog, msg, wParam, lParam);
    if (handled) {
      if (msg == WM_INITDIALOG) return handled;
      return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
    }
  }
  if (!IsWindow(dialog)) return 0;
  switch (msg) {
    case WM_CLOSE:
      // A dialog closes as if its Cancel button was pressed.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    case WM_INITDIALOG:
    case WM_COMMAND: return 0;
    default: return DefWindowProcW(dialog, msg, wParam, lParam);
  }
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog) {
    auto w = Find(msg->hwnd);
    if (!w || w->parent != dialog) return FALSE;
  }
  if (msg->message == WM_KEYDOWN &&
      (msg->wParam == static_cast<WPARAM>(VK_ESCAPE) || msg->wParam == static_cast<WPARAM>(VK_RETURN))) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(msg->wParam == static_cast<WPARAM>(VK_ESCAPE) ? IDCANCEL : IDOK, 0), 0);
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM initParam) {
  if (!dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  EnsureDialogClass();
  // Classic DLGTEMPLATE, or DLGTEMPLATEEX (dlgVer 1, signature 0xFFFF, help id, then the
  // extended style before the style).
  const WORD* words = reinterpret_cast<const WORD*>(dialogTemplate);
  DLGTEMPLATE header;
  const WORD* p;
  if (words[0] == 1 && words[1] == 0xFFFF) {
    const BYTE* b = reinterpret_cast<const BYTE*>(dialogTemplate);
    DWORD helpId, exStyle, style;
    std::memcpy(&helpId, b + 4, 4);
    std::memcpy(&exStyle, b + 8, 4);
    std::memcpy(&style, b + 12, 4);
    header.style = style;
    header.dwExtendedStyle = exStyle;
    std::memcpy(&header.cdit, b + 16, 2);
    std::memcpy(&header.x, b + 18, 8);  // x, y, cx, cy
    p = reinterpret_cast<const WORD*>(b + 26);
  } else {
    std::memcpy(&header, dialogTemplate, sizeof header);
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(dialogTemplate) + sizeof(DLGTEMPLATE));
  }
  p = SkipSzOrOrd(p);  // menu
  p = SkipSzOrOrd(p);  // class
  std::u16string title;
  for (; *p; ++p) title.push_back(static_cast<char16_t>(*p));
  if (header.cdit)
    std::fprintf(stderr, "user32: dialog template with %u controls: controls are not created (none are supported)\n",
                 static_cast<unsigned>(header.cdit));
  // Dialog units of the default dialog font: 4 horizontal units per average character width
  // (7 px), 8 vertical units per character height (15 px).
  const int width = header.cx * 7 / 4, height = header.cy * 15 / 8;
  int x = header.x * 7 / 4, y = header.y * 15 / 8;
  RECT ownerRect;
  if (owner && GetWindowRect(owner, &ownerRect)) {
    x += ownerRect.left;
    y += ownerRect.top;
  }
  if (owner && !IsWindow(owner)) owner = nullptr;
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  PendingDialogProcForCreate(reinterpret_cast<LONG_PTR>(proc));
  HWND dialog = CreateWindowExW(header.dwExtendedStyle, kDialogClass.c_str(), title.c_str(),
                                (header.style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP, x, y, width, height, owner,
                                nullptr, instance, nullptr);
  PendingDialogProcForCreate(0);
  if (!dialog) return -1;
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  SendMessageW(dialog, WM_INITDIALOG, 0, initParam);
  auto w = Find(dialog);
  if (w && !w->dialogEnded) ShowWindow(dialog, SW_SHOW);
  INT_PTR result = 0;
  for (;;) {
    w = Find(dialog);
    if (!w) break;
    if (w->dialogEnded) {
      result = w->dialogResult;
      break;
    }
    MSG m;
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it too
      break;
    }
    if (r < 0) break;
    if (!IsDialogMessageW(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The owner comes back before the dialog goes, so it can take the activation.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  HRSRC found = FindResourceW(instance, templateName, RT_DIALOG);
  HGLOBAL data = found ? LoadResource(instance, found) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes || SizeofResource(instance, found) < sizeof(DLGTEMPLATE)) return -1;  // FindResourceW said why
  return DialogBoxIndirectParamW(instance, static_cast<const DLGTEMPLATE*>(bytes), owner, proc, initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto w = Find(dialog);
  if (!w || !w->isDialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard guard(Global().lock);
    w->dialogEnded = true;
    w->dialogResult = result;
  }
  PostMessageW(dialog, WM_NULL, 0, 0);  // lets the modal loop notice even when called from elsewhere
  return TRUE;
}

}  // namespace win
