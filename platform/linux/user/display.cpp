#include "platform/linux/user/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win::backend {
namespace {

class HeadlessDisplay final : public DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  // Pictures stay with the windows (and, published, in the machine's run folder).
  void Show(HWND, const RECT&, bool) override {}
  void Hide(HWND) override {}
  void Move(HWND, const RECT&) override {}
  void Present(HWND, const RECT&, const std::uint32_t*, int, int, bool) override {}
  void Destroy(HWND) override {}
  void Raise(HWND) override {}
  void SetCursorShape(HWND, int) override {}
  void Grab(HWND, bool) override {}
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

DisplayBackend& Display() {
  static DisplayBackend* display = [] {
    const char* forced = std::getenv("ORVY_DISPLAY");
    const char* x = std::getenv("DISPLAY");
    if (!(forced && std::strcmp(forced, "headless") == 0) && x && *x) {
      if (auto d = MakeX11Display(x)) return MakePublishingDisplay(std::move(d)).release();
      std::fprintf(stderr, "user32: cannot open X display \"%s\"; windows stay headless\n", x);
    }
    // Lives until the process ends: thread-exit hooks use it.
    return MakePublishingDisplay(MakeHeadlessDisplay()).release();
  }();
  return *display;
}

}  // namespace win::backend
