#include "platform/linux/testing/user_test.h"

#include <cairo.h>

#include <cstring>

#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend {
namespace user {

// Shared by the test API and the X11 display: one mouse event at a screen point. `target`
// is the window the display saw it on, or null to find it from the point.
void InjectMouseEvent(UINT message, POINT screen, HWND target) {
  auto& g = Global();
  HWND to = nullptr;
  RawInput in;
  {
    std::lock_guard guard(g.lock);
    g.cursor = screen;
    if (message == WM_LBUTTONDOWN) g.lButton = true;
    if (message == WM_LBUTTONUP) g.lButton = false;
    if (message == WM_RBUTTONDOWN) g.rButton = true;
    if (message == WM_RBUTTONUP) g.rButton = false;
    auto capture = FindLocked(g.capture);
    to = capture ? capture->hwnd : (target ? target : WindowAtLocked(screen));
    auto w = FindLocked(to);
    if (w && (w->style & WS_DISABLED) && !capture) w = nullptr;  // a disabled window gets no input
    if (!w) {
      UpdateTrackingLocked(nullptr, screen);
      return;
    }
    if (g.tracking.hwnd && g.tracking.hwnd != w->hwnd) UpdateTrackingLocked(nullptr, screen);
    in.message = message;
    in.screen = screen;
    in.keys = (g.lButton ? MK_LBUTTON : 0) | (g.rButton ? MK_RBUTTON : 0);
  }
  PostRawInput(to, in);
}

void PointerLeftWindows(POINT screen) {
  auto& g = Global();
  std::lock_guard guard(g.lock);
  g.cursor = screen;
  if (!g.capture) UpdateTrackingLocked(nullptr, screen);
}

void InjectKeyEvent(int vk, bool down, bool alt) {
  auto& g = Global();
  HWND to;
  {
    std::lock_guard guard(g.lock);
    to = g.focus ? g.focus : g.foreground;
  }
  if (!to) return;
  RawInput in;
  in.message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  in.keys = static_cast<WPARAM>(vk);
  in.keyData = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (3 << 30));
  PostRawInput(to, in);
}

}  // namespace user

namespace testing {
using namespace win::backend;
using namespace win::backend::user;

void InjectMouse(UINT message, int x, int y) { InjectMouseEvent(message, POINT{x, y}, nullptr); }
void InjectKey(int virtualKey, bool down, bool alt) { InjectKeyEvent(virtualKey, down, alt); }

std::optional<Picture> ReadWindowPicture(HWND hwnd) {
  std::lock_guard guard(Global().lock);
  auto w = FindLocked(hwnd);
  if (!w || !w->surface) return std::nullopt;
  if ((w->exStyle & WS_EX_LAYERED) && !w->picturePresent) return std::nullopt;
  Picture p;
  p.width = w->surface->width;
  p.height = w->surface->height;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  const bool opaque = !(w->exStyle & WS_EX_LAYERED);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t px = w->surface->Row(y)[x];
      if (opaque) px |= 0xFF000000u;
      if (w->region && !w->region->Contains(x, y)) px = 0;
      p.pixels[static_cast<size_t>(y) * p.width + x] = px;
    }
  }
  return p;
}

void BlendOver(Picture& screen, const Picture& picture, int left, int top) {
  for (int y = 0; y < picture.height; ++y) {
    const int sy = top + y;
    if (sy < 0 || sy >= screen.height) continue;
    for (int x = 0; x < picture.width; ++x) {
      const int sx = left + x;
      if (sx < 0 || sx >= screen.width) continue;
      const std::uint32_t s = picture.At(x, y), a = s >> 24;
      std::uint32_t& d = screen.pixels[static_cast<size_t>(sy) * screen.width + sx];
      std::uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * (255 - a) + 127) / 255;
        out |= std::min<std::uint32_t>(c, 255) << shift;
      }
      d = out;
    }
  }
}

Picture ComposeScreen() {
  Picture screen;
  screen.width = GetSystemMetrics(SM_CXSCREEN);
  screen.height = GetSystemMetrics(SM_CYSCREEN);
  screen.pixels.assign(static_cast<size_t>(screen.width) * screen.height, 0xFF000000u);
  std::vector<HWND> order;
  {
    std::lock_guard guard(Global().lock);
    order.assign(Global().zOrder.rbegin(), Global().zOrder.rend());  // bottom first
  }
  for (HWND h : order) {
    if (!IsWindowVisible(h) || IsIconic(h)) continue;
    auto picture = ReadWindowPicture(h);
    RECT r;
    if (!picture || !GetWindowRect(h, &r)) continue;
    BlendOver(screen, *picture, r.left, r.top);
  }
  return screen;
}

bool WritePng(const Picture& picture, const std::filesystem::path& file) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  // cairo's ARGB32 is premultiplied native-endian 32-bit: BGRA bytes on this machine.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, picture.pixels.data() + static_cast<size_t>(y) * picture.width,
                static_cast<size_t>(picture.width) * 4);
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

int CurrentCursorId() { return CursorIdOf(GetCursor()); }

const char* DisplayName() { return Display().Name(); }
std::uint64_t NativeWindowId(HWND hwnd) { return Display().NativeId(hwnd); }
bool DisplayConnected() { return Display().Connected(); }

}  // namespace testing
}  // namespace win::backend
