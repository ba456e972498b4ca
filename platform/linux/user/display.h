#pragma once
// The display a machine's windows appear on. Headless (no DISPLAY, or ORVY_DISPLAY=headless):
// windows live only in memory. X11: every visible top-level window is a real X window; its
// input comes back through PostRawInput.
#include <cstdint>
#include <memory>

#include "platform/window.h"

namespace win::backend {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;
  // Called without the user lock held, on the window's thread.
  virtual void Show(HWND hwnd, const RECT& rect, bool layered) = 0;
  virtual void Hide(HWND hwnd) = 0;
  // Off the screen but restorable by the user (a taskbar button where a window manager runs).
  virtual void Minimize(HWND hwnd) { Hide(hwnd); }
  virtual void Move(HWND hwnd, const RECT& rect) = 0;
  // The picture changed (BGRA premultiplied, top-down, width x height of rect).
  virtual void Present(HWND hwnd, const RECT& rect, const std::uint32_t* pixels, int width, int height,
                       bool layered) = 0;
  virtual void Destroy(HWND hwnd) = 0;
  virtual void Raise(HWND hwnd) = 0;
  virtual void SetCursorShape(HWND hwnd, int cursorId) = 0;
  virtual void Grab(HWND hwnd, bool on) = 0;
  // The display's own id of a window (the X window), 0 when it has none.
  virtual std::uint64_t NativeId(HWND) { return 0; }
  // False once the display went away (the windows then live on in memory).
  virtual bool Connected() { return true; }
};

// The process's display, chosen on first use.
DisplayBackend& Display();
std::unique_ptr<DisplayBackend> MakeHeadlessDisplay();
// Wraps a display so that it also publishes each top-level window under the machine's run folder.
std::unique_ptr<DisplayBackend> MakePublishingDisplay(std::unique_ptr<DisplayBackend> inner);
// Null when the X server cannot be reached.
std::unique_ptr<DisplayBackend> MakeX11Display(const char* name);

}  // namespace win::backend
