#include "platform/linux/testing/machine_windows.h"

#include <algorithm>

#include "platform/linux/user/published_windows.h"
#include "platform/linux/user/user_internal.h"
#include "platform/linux/user/window_picture_file.h"

namespace win::backend::testing {
namespace {

std::optional<user::SharedWindowState> StateOf(HWND hwnd) {
  auto path = user::WindowPicturePath(hwnd);
  if (!path) return std::nullopt;
  return user::ReadWindowPictureFile(*path);
}

bool OnScreen(const MachineWindow& w) { return w.visible && !w.iconic; }

}  // namespace

std::vector<MachineWindow> ListMachineWindows() {
  std::vector<MachineWindow> list;
  for (const user::PublishedWindow& p : user::ListPublishedWindows()) {
    MachineWindow w;
    w.hwnd = p.hwnd;
    w.pid = p.pid;
    w.cls = p.cls;
    w.title = p.title;
    if (auto s = StateOf(p.hwnd)) {
      w.rect = s->rect;
      w.visible = s->visible;
      w.iconic = s->iconic;
      w.layered = s->layered;
      w.hasPicture = !s->pixels.empty();
      w.zStamp = s->zStamp;
    }
    list.push_back(std::move(w));
  }
  std::stable_sort(list.begin(), list.end(), [](const MachineWindow& a, const MachineWindow& b) {
    if (OnScreen(a) != OnScreen(b)) return OnScreen(a);
    return a.zStamp > b.zStamp;
  });
  return list;
}

std::optional<MachineWindow> FindMachineWindow(const std::u16string& cls) {
  const std::u16string wanted = user::UpperName(cls);
  for (MachineWindow& w : ListMachineWindows()) {
    if (user::UpperName(w.cls) == wanted) return std::move(w);
  }
  return std::nullopt;
}

std::optional<Picture> ReadMachineWindowPicture(HWND hwnd) {
  auto s = StateOf(hwnd);
  if (!s || s->pixels.empty()) return std::nullopt;
  Picture p;
  p.width = s->width;
  p.height = s->height;
  p.pixels = std::move(s->pixels);
  if (!s->layered) {
    for (auto& px : p.pixels) px |= 0xFF000000u;
  }
  return p;
}

Picture ComposeMachineScreen() {
  Picture screen;
  screen.width = GetSystemMetrics(SM_CXSCREEN);
  screen.height = GetSystemMetrics(SM_CYSCREEN);
  screen.pixels.assign(static_cast<size_t>(screen.width) * screen.height, 0xFF000000u);
  std::vector<MachineWindow> windows = ListMachineWindows();
  std::reverse(windows.begin(), windows.end());  // bottom first
  for (const MachineWindow& w : windows) {
    if (!OnScreen(w)) continue;
    auto picture = ReadMachineWindowPicture(w.hwnd);
    if (!picture) continue;
    BlendOver(screen, *picture, w.rect.left, w.rect.top);
  }
  return screen;
}

std::optional<MachineWindow> MachineWindowAt(int x, int y) {
  for (MachineWindow& w : ListMachineWindows()) {
    if (!OnScreen(w)) break;  // the rest are hidden
    if (x < w.rect.left || x >= w.rect.right || y < w.rect.top || y >= w.rect.bottom) continue;
    if (w.layered) {
      // Fully transparent pixels of a layered window let the mouse through.
      auto picture = ReadMachineWindowPicture(w.hwnd);
      const int px = x - w.rect.left, py = y - w.rect.top;
      if (!picture || px >= picture->width || py >= picture->height || (picture->At(px, py) >> 24) == 0) continue;
    }
    return std::move(w);
  }
  return std::nullopt;
}

bool SendMachineMouse(UINT message, int x, int y, HWND window) {
  if (!window) {
    auto under = MachineWindowAt(x, y);
    if (!under) return false;
    window = under->hwnd;
  }
  return user::SendOutsideInput(window, message, x, y);
}

bool SendMachineKey(int virtualKey, bool down, bool alt, HWND window) {
  if (!window) {
    auto windows = ListMachineWindows();
    if (windows.empty() || !OnScreen(windows.front())) return false;
    window = windows.front().hwnd;
  }
  const UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  return user::SendOutsideInput(window, message, virtualKey, 0);
}

}  // namespace win::backend::testing
