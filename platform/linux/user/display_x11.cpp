// The X11 display: each visible top-level window is a borderless X window on a 32-bit ARGB
// visual. A thread reads the X events and hands input to the window layer as raw input. When
// the connection breaks, every call becomes a no-op and the windows carry on headless.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/linux/user/display.h"
#include "platform/linux/user/user_internal.h"

namespace win::backend {
namespace user {
void InjectMouseEvent(UINT message, POINT screen, HWND target);
void InjectKeyEvent(int vk, bool down, bool alt);
void PointerLeftWindows(POINT screen);
}  // namespace user

namespace {

// Cursor font glyphs.
constexpr std::uint16_t kGlyphArrow = 68, kGlyphHand = 60, kGlyphIBeam = 152, kGlyphWatch = 150;

struct XWindow {
  xcb_window_t id = 0;
  bool mapped = false;
  bool iconified = false;  // minimized through the window manager, which may map it again
  RECT rect;
  std::vector<std::uint32_t> picture;  // what was last presented, for expose events
  int width = 0;
  int height = 0;
};

class X11Display final : public DisplayBackend {
 public:
  static std::unique_ptr<X11Display> Open(const char* name) {
    int screenIndex = 0;
    xcb_connection_t* c = xcb_connect(name, &screenIndex);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      return nullptr;
    }
    auto d = std::unique_ptr<X11Display>(new X11Display(c, screenIndex));
    if (!d->visual_) {
      std::fprintf(stderr, "user32: X display \"%s\" has no 32-bit TrueColor visual\n", name);
      return nullptr;
    }
    d->Start();
    return d;
  }

  ~X11Display() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
      thread_.join();
    }
    ::close(stopFd_);
    xcb_disconnect(c_);
  }

  const char* Name() const override { return "x11"; }

  void Show(HWND hwnd, const RECT& rect, bool) override {
    std::lock_guard guard(lock_);
    if (!Alive()) return;
    XWindow& w = Ensure(hwnd, rect);
    w.iconified = false;
    if (!w.mapped) {
      xcb_map_window(c_, w.id);
      w.mapped = true;
    }
    Configure(w, rect);
    xcb_flush(c_);
  }

  void Hide(HWND hwnd) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (!Alive() || it == windows_.end() || !it->second.mapped) return;
    xcb_unmap_window(c_, it->second.id);
    it->second.mapped = false;
    xcb_flush(c_);
  }

  void Minimize(HWND hwnd) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (!Alive() || it == windows_.end() || !it->second.mapped) return;
    if (WindowManagerRuns()) {
      // Iconic through the window manager, so the user can bring it back from there.
      xcb_client_message_event_t e{};
      e.response_type = XCB_CLIENT_MESSAGE;
      e.format = 32;
      e.window = it->second.id;
      e.type = changeState_;
      e.data.data32[0] = 3;  // IconicState
      xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&e));
      it->second.iconified = true;
    } else {
      xcb_unmap_window(c_, it->second.id);
    }
    it->second.mapped = false;
    xcb_flush(c_);
  }

  void Move(HWND hwnd, const RECT& rect) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (!Alive() || it == windows_.end()) return;
    Configure(it->second, rect);
    xcb_flush(c_);
  }

  void Present(HWND hwnd, const RECT& rect, const std::uint32_t* pixels, int width, int height, bool layered) override {
    std::lock_guard guard(lock_);
    if (!Alive()) return;
    XWindow& w = Ensure(hwnd, rect);
    w.picture.assign(pixels, pixels + static_cast<size_t>(width) * height);
    if (!layered)
      for (auto& p : w.picture) p |= 0xFF000000u;
    w.width = width;
    w.height = height;
    Put(w);
    xcb_flush(c_);
  }

  void Destroy(HWND hwnd) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    if (Alive()) {
      xcb_destroy_window(c_, it->second.id);
      xcb_flush(c_);
    }
    byId_.erase(it->second.id);
    windows_.erase(it);
  }

  void Raise(HWND hwnd) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (!Alive() || it == windows_.end() || !it->second.mapped) return;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, it->second.id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, it->second.id, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

  void SetCursorShape(HWND hwnd, int cursorId) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (!Alive() || it == windows_.end()) return;
    const std::uint32_t cursor = CursorFor(cursorId);
    xcb_change_window_attributes(c_, it->second.id, XCB_CW_CURSOR, &cursor);
    xcb_flush(c_);
  }

  void Grab(HWND hwnd, bool on) override {
    std::lock_guard guard(lock_);
    if (!Alive()) return;
    auto it = windows_.find(hwnd);
    if (on && it != windows_.end() && it->second.mapped) {
      xcb_grab_pointer(c_, 1, it->second.id,
                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    } else if (!on) {
      xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    }
    xcb_flush(c_);
  }

  std::uint64_t NativeId(HWND hwnd) override {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? 0 : it->second.id;
  }

  bool Connected() override {
    std::lock_guard guard(lock_);
    return Alive();
  }

 private:
  X11Display(xcb_connection_t* c, int screenIndex) : c_(c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenIndex && it.rem; ++i) xcb_screen_next(&it);
    screen_ = it.data;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && !visual_; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
          visual_ = v.data->visual_id;
          break;
        }
      }
    }
    if (!visual_) return;
    colormap_ = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen_->root, visual_);
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
    motifHints_ = Atom("_MOTIF_WM_HINTS");
    changeState_ = Atom("WM_CHANGE_STATE");
    wmCheck_ = Atom("_NET_SUPPORTING_WM_CHECK");
    LoadKeyboard();
    // A broken connection must not kill the process when we write to it.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  }

  bool Alive() {
    if (!dead_ && xcb_connection_has_error(c_)) {
      dead_ = true;
      std::fprintf(stderr, "user32: the X connection is lost; windows go on without a display\n");
    }
    return !dead_;
  }

  bool WindowManagerRuns() {
    auto cookie = xcb_get_property(c_, 0, screen_->root, wmCheck_, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return runs;
  }

  xcb_atom_t Atom(const char* name) {
    auto cookie = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
    xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }

  void LoadKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count));
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c_, cookie, nullptr);
    if (!reply) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    keysyms_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) keysyms_[static_cast<size_t>(i)] = syms[i * reply->keysyms_per_keycode];
    std::free(reply);
  }

  int VirtualKey(xcb_keycode_t code) const {
    const int i = code - minKeycode_;
    if (i < 0 || static_cast<size_t>(i) >= keysyms_.size()) return 0;
    const xcb_keysym_t sym = keysyms_[static_cast<size_t>(i)];
    if (sym >= 'a' && sym <= 'z') return static_cast<int>(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return static_cast<int>(sym);
    switch (sym) {
      case 0xFF1B: return VK_ESCAPE;
      case 0xFF0D: return VK_RETURN;
      case 0xFFC1: return VK_F4;
      case 0xFFE9:
      case 0xFFEA: return VK_MENU;
      default: return 0;
    }
  }

  std::uint32_t CursorFor(int cursorId) {
    std::uint16_t glyph = kGlyphArrow;
    if (cursorId == 32649) glyph = kGlyphHand;
    if (cursorId == 32513) glyph = kGlyphIBeam;
    if (cursorId == 32514) glyph = kGlyphWatch;
    auto it = cursors_.find(glyph);
    if (it != cursors_.end()) return it->second;
    if (!cursorFont_) {
      cursorFont_ = xcb_generate_id(c_);
      xcb_open_font(c_, cursorFont_, 6, "cursor");
    }
    xcb_cursor_t cursor = xcb_generate_id(c_);
    xcb_create_glyph_cursor(c_, cursor, cursorFont_, cursorFont_, glyph, glyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    cursors_[glyph] = cursor;
    return cursor;
  }

  XWindow& Ensure(HWND hwnd, const RECT& rect) {
    auto it = windows_.find(hwnd);
    if (it != windows_.end()) return it->second;
    XWindow w;
    w.id = xcb_generate_id(c_);
    w.rect = rect;
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const std::uint32_t values[] = {0, 0,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                        XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                        XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                    colormap_};
    xcb_create_window(c_, 32, w.id, screen_->root, static_cast<std::int16_t>(rect.left),
                      static_cast<std::int16_t>(rect.top),
                      static_cast<std::uint16_t>(std::max<int>(rect.right - rect.left, 1)),
                      static_cast<std::uint16_t>(std::max<int>(rect.bottom - rect.top, 1)), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, mask, values);
    // No frame or title bar: the window draws all of itself.
    const std::uint32_t hints[5] = {2, 0, 0, 0, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, motifHints_, motifHints_, 32, 5, hints);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, protocols_, XCB_ATOM_ATOM, 32, 1, &deleteWindow_);
    if (!gc_) {
      gc_ = xcb_generate_id(c_);
      xcb_create_gc(c_, gc_, w.id, 0, nullptr);
    }
    byId_[w.id] = hwnd;
    return windows_.emplace(hwnd, std::move(w)).first->second;
  }

  void Configure(XWindow& w, const RECT& rect) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(rect.left), static_cast<std::uint32_t>(rect.top),
                                    static_cast<std::uint32_t>(std::max<int>(rect.right - rect.left, 1)),
                                    static_cast<std::uint32_t>(std::max<int>(rect.bottom - rect.top, 1))};
    xcb_configure_window(c_, w.id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    w.rect = rect;
  }

  void Put(const XWindow& w) {
    if (w.picture.empty()) return;
    // Send the picture in bands that fit the server's largest request.
    const size_t maxBytes = std::max<size_t>(xcb_get_maximum_request_length(c_) * 4, 65536) - 64;
    const size_t rowBytes = static_cast<size_t>(w.width) * 4;
    const int band = std::max<int>(1, static_cast<int>(maxBytes / rowBytes));
    for (int y = 0; y < w.height; y += band) {
      const int rows = std::min(band, w.height - y);
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w.id, gc_, static_cast<std::uint16_t>(w.width),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 32,
                    static_cast<std::uint32_t>(rowBytes * rows),
                    reinterpret_cast<const std::uint8_t*>(w.picture.data() + static_cast<size_t>(y) * w.width));
    }
  }

  void Start() {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    xcb_flush(c_);
    thread_ = std::thread([this] { EventLoop(); });
  }

  HWND WindowOf(xcb_window_t id) {
    std::lock_guard guard(lock_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }

  void EventLoop() {
    const int fd = xcb_get_file_descriptor(c_);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents) return;
      for (;;) {
        xcb_generic_event_t* e;
        {
          std::lock_guard guard(lock_);
          if (!Alive()) return;
          e = xcb_poll_for_event(c_);
        }
        if (!e) break;
        Handle(e);
        std::free(e);
      }
      std::lock_guard guard(lock_);
      if (!Alive()) return;
    }
  }

  void Handle(xcb_generic_event_t* e) {
    switch (e->response_type & 0x7F) {
      case XCB_MOTION_NOTIFY: {
        auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        user::InjectMouseEvent(WM_MOUSEMOVE, POINT{m->root_x, m->root_y}, WindowOf(m->event));
        break;
      }
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        const bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
        UINT msg = 0;
        if (b->detail == 1) msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (b->detail == 3) msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (msg) user::InjectMouseEvent(msg, POINT{b->root_x, b->root_y}, WindowOf(b->event));
        break;
      }
      case XCB_LEAVE_NOTIFY: {
        auto* l = reinterpret_cast<xcb_leave_notify_event_t*>(e);
        if (l->mode == XCB_NOTIFY_MODE_NORMAL) user::PointerLeftWindows(POINT{l->root_x, l->root_y});
        break;
      }
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        int vk;
        {
          std::lock_guard guard(lock_);
          vk = VirtualKey(k->detail);
        }
        if (vk && vk != VK_MENU)
          user::InjectKeyEvent(vk, (e->response_type & 0x7F) == XCB_KEY_PRESS, (k->state & XCB_MOD_MASK_1) != 0);
        break;
      }
      case XCB_EXPOSE: {
        auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
        std::lock_guard guard(lock_);
        auto it = byId_.find(x->window);
        if (it != byId_.end() && x->count == 0) {
          Put(windows_[it->second]);
          xcb_flush(c_);
        }
        break;
      }
      case XCB_MAP_NOTIFY: {
        // The window manager restored a window we minimized: the window restores itself.
        auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        HWND h = nullptr;
        {
          std::lock_guard guard(lock_);
          auto it = byId_.find(m->window);
          if (it != byId_.end() && windows_[it->second].iconified) {
            windows_[it->second].iconified = false;
            windows_[it->second].mapped = true;
            h = it->second;
          }
        }
        if (h) PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == protocols_ && m->data.data32[0] == deleteWindow_) {
          if (HWND h = WindowOf(m->window)) PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        break;
      }
      default: break;
    }
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_visualid_t visual_ = 0;
  xcb_colormap_t colormap_ = 0;
  xcb_gcontext_t gc_ = 0;
  xcb_font_t cursorFont_ = 0;
  xcb_atom_t protocols_ = 0, deleteWindow_ = 0, motifHints_ = 0, changeState_ = 0, wmCheck_ = 0;
  std::unordered_map<std::uint16_t, xcb_cursor_t> cursors_;
  std::vector<xcb_keysym_t> keysyms_;
  int minKeycode_ = 8;
  std::mutex lock_;  // one request stream at a time; never held while calling the window layer
  bool dead_ = false;
  std::unordered_map<HWND, XWindow> windows_;
  std::unordered_map<xcb_window_t, HWND> byId_;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeX11Display(const char* name) { return X11Display::Open(name); }

}  // namespace win::backend
