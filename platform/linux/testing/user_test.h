#pragma once
// For tests and tools: drive a machine's windows as a user would and look at them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/window.h"

namespace win::backend::testing {

// Mouse input at a screen point: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
// WM_RBUTTONUP. It goes to the capture window, else to the topmost window under the point
// (fully transparent pixels of layered windows let it through), which hit-tests it when it
// retrieves it.
void InjectMouse(UINT message, int x, int y);
// A key to the foreground window (WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP with alt).
void InjectKey(int virtualKey, bool down, bool alt);

// A window's picture: BGRA premultiplied, top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
std::optional<Picture> ReadWindowPicture(HWND hwnd);
// Draws a premultiplied picture over another with its top-left corner at (left, top).
void BlendOver(Picture& screen, const Picture& picture, int left, int top);
// The visible windows composed over a black desktop, as the screen shows them.
Picture ComposeScreen();
bool WritePng(const Picture& picture, const std::filesystem::path& file);
// The cursor shape last set (32512 arrow, 32649 hand, ...; 0 for none).
int CurrentCursorId();
const char* DisplayName();                // "headless" or "x11"
std::uint64_t NativeWindowId(HWND hwnd);  // the X window, 0 headless
bool DisplayConnected();

}  // namespace win::backend::testing
