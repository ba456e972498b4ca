#pragma once
// The machine's top-level windows as any of its processes sees them: the window table of
// run/windows, and input sent to the process that owns a window.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace win::backend::user {

struct PublishedWindow {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  DWORD tid = 0;
  std::u16string cls;
  std::u16string title;
};

// Every window of a living process, this process's own included.
std::vector<PublishedWindow> ListPublishedWindows();

// Mouse input (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...; a and b the screen point) or key input
// (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP; a the virtual key) handed to the process
// that owns hwnd, which routes it as its own display would: to the capture window or the window
// under the point, or to its focus window.
bool SendOutsideInput(HWND hwnd, UINT message, std::int32_t a, std::int32_t b);

}  // namespace win::backend::user
