#include "platform/linux/testing/x11_screen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace win::backend::testing {
namespace {

struct Connection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~Connection() { xcb_disconnect(c); }
  bool Ok() const { return c && !xcb_connection_has_error(c); }
  xcb_screen_t* Screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
};

void SendPointer(xcb_connection_t* c, xcb_window_t w, std::uint8_t type, std::uint8_t button, int x, int y, int rootX,
                 int rootY) {
  xcb_button_press_event_t e{};  // motion events share its layout
  e.response_type = type;
  e.detail = button;
  e.event = w;
  e.event_x = static_cast<std::int16_t>(x);
  e.event_y = static_cast<std::int16_t>(y);
  e.root_x = static_cast<std::int16_t>(rootX);
  e.root_y = static_cast<std::int16_t>(rootY);
  e.same_screen = 1;
  xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
}

}  // namespace

bool X11DisplayChosen() {
  const char* forced = std::getenv("ORVY_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  return !(forced && std::strcmp(forced, "headless") == 0) && display && *display;
}

std::optional<Picture> GrabX11Screen() {
  Connection x;
  if (!x.Ok()) return std::nullopt;
  xcb_screen_t* screen = x.Screen();
  const int w = screen->width_in_pixels, h = screen->height_in_pixels;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr),
      &std::free);
  if (!image || xcb_get_image_data_length(image.get()) < w * h * 4) return std::nullopt;
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  std::memcpy(p.pixels.data(), xcb_get_image_data(image.get()), p.pixels.size() * 4);
  for (auto& px : p.pixels) px |= 0xFF000000u;  // the root has no alpha: what is seen is opaque
  return p;
}

bool ClickX11(int x, int y, bool right) {
  Connection conn;
  if (!conn.Ok()) return false;
  const xcb_window_t root = conn.Screen()->root;
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
      xcb_translate_coordinates_reply(
          conn.c,
          xcb_translate_coordinates(conn.c, root, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
          nullptr),
      &std::free);
  if (!at || at->child == XCB_NONE) return false;
  const xcb_window_t target = at->child;
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> local(
      xcb_translate_coordinates_reply(
          conn.c,
          xcb_translate_coordinates(conn.c, root, target, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
          nullptr),
      &std::free);
  if (!local) return false;
  const std::uint8_t button = right ? 3 : 1;
  SendPointer(conn.c, target, XCB_MOTION_NOTIFY, 0, local->dst_x, local->dst_y, x, y);
  SendPointer(conn.c, target, XCB_BUTTON_PRESS, button, local->dst_x, local->dst_y, x, y);
  SendPointer(conn.c, target, XCB_BUTTON_RELEASE, button, local->dst_x, local->dst_y, x, y);
  // A round trip: the server has handled the events before the connection closes.
  std::free(xcb_get_input_focus_reply(conn.c, xcb_get_input_focus(conn.c), nullptr));
  return true;
}

}  // namespace win::backend::testing
