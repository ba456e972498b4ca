// comctl32's start-up and a tooltip control that never shows a tip: it keeps its list of tools
// and answers the messages that register them, which is what its callers rely on.
#include <memory>
#include <string>
#include <vector>

#include "platform/commctrl.h"
#include "platform/error.h"

namespace win {
namespace {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect;
  HINSTANCE instance = nullptr;
  std::u16string text;
};

struct Tooltip {
  bool active = false;
  int maxWidth = -1;
  std::vector<Tool> tools;
};

Tooltip* StateOf(HWND hwnd) { return reinterpret_cast<Tooltip*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// Structures smaller than the first version of TOOLINFOW are refused, as comctl32 does.
const TOOLINFOW* ValidToolInfo(LPARAM lParam) {
  auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
  return info && info->cbSize >= TTTOOLINFOW_V1_SIZE ? info : nullptr;
}

bool SameTool(const Tool& tool, const TOOLINFOW& info) { return tool.hwnd == info.hwnd && tool.id == info.uId; }

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Tooltip* state = StateOf(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Tooltip));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      delete state;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_NCHITTEST: return HTTRANSPARENT;
  }
  if (!state) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case TTM_ACTIVATE: state->active = wParam != 0; return 0;
    case TTM_SETMAXTIPWIDTH: return std::exchange(state->maxWidth, static_cast<int>(lParam));
    case TTM_GETMAXTIPWIDTH: return state->maxWidth;
    case TTM_RELAYEVENT: return 0;
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(state->tools.size());
    case TTM_ADDTOOLW: {
      const TOOLINFOW* info = ValidToolInfo(lParam);
      if (!info) return FALSE;
      Tool tool{info->uFlags, info->hwnd, info->uId, info->rect, info->hinst, {}};
      // Texts in a pointer below 0x10000 are string-resource ids, which this control does not load.
      if (info->lpszText && !IS_INTRESOURCE(info->lpszText)) tool.text = info->lpszText;
      state->tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const TOOLINFOW* info = ValidToolInfo(lParam);
      if (!info) return 0;
      std::erase_if(state->tools, [&](const Tool& t) { return SameTool(t, *info); });
      return 0;
    }
    case TTM_GETTEXTW: {
      // wParam: capacity in units (0 = the caller's buffer is taken as 80 units, as before 6.0).
      auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
      if (!ValidToolInfo(lParam) || !info->lpszText) return 0;
      const size_t capacity = wParam ? wParam : 80;
      for (const Tool& t : state->tools) {
        if (!SameTool(t, *info)) continue;
        const size_t n = std::min(capacity - 1, t.text.size());
        t.text.copy(info->lpszText, n);
        info->lpszText[n] = 0;
        return 0;
      }
      info->lpszText[0] = 0;
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TooltipProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = TOOLTIPS_CLASSW;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? TRUE : FALSE;
}

}  // namespace win
