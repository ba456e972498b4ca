// The machine's windows from outside: list them, take their pictures, click and type into them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "platform/linux/testing/machine_windows.h"
#include "platform/linux/testing/user_test.h"
#include "platform/linux/testing/x11_screen.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {

using namespace win::backend::testing;

std::optional<int> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  if (*end) return std::nullopt;
  return static_cast<int>(value);
}

// Takes "--window CLASS" out of the arguments; false (after saying why) when it names no window.
bool TakeWindowOption(Args& args, std::optional<MachineWindow>& window) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--window") continue;
    window = FindMachineWindow(text::Utf8ToUtf16(args[i + 1]));
    if (!window) {
      Fail("no window of class \"" + args[i + 1] + "\"");
      return false;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return true;
}

bool TakeFlag(Args& args, const char* flag) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

const char* StateName(const MachineWindow& w) {
  if (!w.visible) return "hidden";
  return w.iconic ? "minimized" : "shown";
}

// Mouse events go to the process of the window under the first point, as a real pointer's would
// until the button is released.
bool SendMouse(win::UINT message, int x, int y, win::HWND to) {
  if (SendMachineMouse(message, x, y, to)) return true;
  Fail("cannot reach the window's process");
  return false;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

std::optional<int> VirtualKey(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::map<std::string, int> names = {
      {"ENTER", 0x0D}, {"RETURN", 0x0D}, {"ESC", 0x1B}, {"ESCAPE", 0x1B}, {"TAB", 0x09},  {"SPACE", 0x20},
      {"BACK", 0x08},  {"LEFT", 0x25},   {"UP", 0x26},  {"RIGHT", 0x27},  {"DOWN", 0x28}, {"DELETE", 0x2E},
      {"HOME", 0x24},  {"END", 0x23},    {"F1", 0x70},  {"F4", 0x73},     {"F5", 0x74},   {"F10", 0x79}};
  if (auto it = names.find(name); it != names.end()) return it->second;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name[0];
  return Number(name);
}

}  // namespace

int WindowsCommand(const Args& args) {
  if (!args.empty()) {
    Fail("usage: machine windows");
    return 2;
  }
  if (!HaveMachine()) return 1;
  std::printf("%-18s %-7s %-9s %-22s %-8s %s\n", "HWND", "PID", "STATE", "RECT", "KIND", "CLASS \"TITLE\"");
  for (const MachineWindow& w : ListMachineWindows()) {
    char rect[64];
    std::snprintf(rect, sizeof rect, "%ld,%ld %ldx%ld", static_cast<long>(w.rect.left), static_cast<long>(w.rect.top),
                  static_cast<long>(w.rect.right - w.rect.left), static_cast<long>(w.rect.bottom - w.rect.top));
    std::printf("%016llx   %-7u %-9s %-22s %-8s %s \"%s\"\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(w.hwnd)), w.pid, StateName(w), rect,
                w.layered ? "layered" : "painted", text::Utf16ToUtf8(w.cls).c_str(),
                text::Utf16ToUtf8(w.title).c_str());
  }
  return 0;
}

int ScreenshotCommand(const Args& given) {
  Args args = given;
  if (!HaveMachine()) return 1;
  std::optional<MachineWindow> window;
  if (!TakeWindowOption(args, window)) return 1;
  if (args.size() != 1) {
    Fail("usage: machine screenshot [--window CLASS] FILE.png");
    return 2;
  }
  Picture picture;
  if (window) {
    auto p = ReadMachineWindowPicture(window->hwnd);
    if (!p) {
      Fail("the window has not shown a picture yet");
      return 1;
    }
    picture = std::move(*p);
  } else if (X11DisplayChosen()) {
    // The windows are on an X server: the screen is what the server shows.
    auto p = GrabX11Screen();
    if (!p) {
      Fail("cannot read the screen of the X display");
      return 1;
    }
    picture = std::move(*p);
  } else {
    picture = ComposeMachineScreen();
  }
  if (!WritePng(picture, args[0])) {
    Fail("cannot write " + args[0]);
    return 1;
  }
  return 0;
}

int ClickCommand(const Args& given) {
  Args args = given;
  if (!HaveMachine()) return 1;
  const bool right = TakeFlag(args, "--right");
  std::optional<MachineWindow> window;
  if (!TakeWindowOption(args, window)) return 1;
  const auto x = args.size() == 2 ? Number(args[0]) : std::nullopt;
  const auto y = args.size() == 2 ? Number(args[1]) : std::nullopt;
  if (!x || !y) {
    Fail("usage: machine click [--right] [--window CLASS] X Y");
    return 2;
  }
  if (!window && X11DisplayChosen()) {
    // Through the X server, as a pointer would: the X window there gets it.
    if (ClickX11(*x, *y, right)) return 0;
    Fail("no X window at " + args[0] + "," + args[1]);
    return 1;
  }
  if (!window) window = MachineWindowAt(*x, *y);
  if (!window) {
    Fail("no window at " + args[0] + "," + args[1]);
    return 1;
  }
  const win::UINT down = right ? win::WM_RBUTTONDOWN : win::WM_LBUTTONDOWN;
  const win::UINT up = right ? win::WM_RBUTTONUP : win::WM_LBUTTONUP;
  if (!SendMouse(win::WM_MOUSEMOVE, *x, *y, window->hwnd)) return 1;
  Pause();
  if (!SendMouse(down, *x, *y, window->hwnd)) return 1;
  Pause();
  return SendMouse(up, *x, *y, window->hwnd) ? 0 : 1;
}

int MouseCommand(const Args& given) {
  Args args = given;
  if (!HaveMachine()) return 1;
  std::optional<MachineWindow> window;
  if (!TakeWindowOption(args, window)) return 1;
  static const std::map<std::string, win::UINT> kinds = {{"move", win::WM_MOUSEMOVE},
                                                         {"down", win::WM_LBUTTONDOWN},
                                                         {"up", win::WM_LBUTTONUP},
                                                         {"rdown", win::WM_RBUTTONDOWN},
                                                         {"rup", win::WM_RBUTTONUP}};
  const auto kind = args.size() == 3 ? kinds.find(args[0]) : kinds.end();
  const auto x = args.size() == 3 ? Number(args[1]) : std::nullopt;
  const auto y = args.size() == 3 ? Number(args[2]) : std::nullopt;
  if (kind == kinds.end() || !x || !y) {
    Fail("usage: machine mouse move|down|up|rdown|rup [--window CLASS] X Y");
    return 2;
  }
  if (!window) window = MachineWindowAt(*x, *y);
  if (!window) {
    Fail("no window at " + args[1] + "," + args[2]);
    return 1;
  }
  return SendMouse(kind->second, *x, *y, window->hwnd) ? 0 : 1;
}

int DragCommand(const Args& given) {
  Args args = given;
  if (!HaveMachine()) return 1;
  std::optional<int> v[4];
  for (size_t i = 0; i < 4 && args.size() == 4; ++i) v[i] = Number(args[i]);
  if (!v[0] || !v[1] || !v[2] || !v[3]) {
    Fail("usage: machine drag X1 Y1 X2 Y2");
    return 2;
  }
  auto window = MachineWindowAt(*v[0], *v[1]);
  if (!window) {
    Fail("no window at " + args[0] + "," + args[1]);
    return 1;
  }
  if (!SendMouse(win::WM_MOUSEMOVE, *v[0], *v[1], window->hwnd)) return 1;
  if (!SendMouse(win::WM_LBUTTONDOWN, *v[0], *v[1], window->hwnd)) return 1;
  Pause();
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) {
    const int x = *v[0] + (*v[2] - *v[0]) * i / steps, y = *v[1] + (*v[3] - *v[1]) * i / steps;
    if (!SendMouse(win::WM_MOUSEMOVE, x, y, window->hwnd)) return 1;
    Pause();
  }
  return SendMouse(win::WM_LBUTTONUP, *v[2], *v[3], window->hwnd) ? 0 : 1;
}

int KeyCommand(const Args& given) {
  Args args = given;
  if (!HaveMachine()) return 1;
  const bool alt = TakeFlag(args, "--alt");
  std::optional<MachineWindow> window;
  if (!TakeWindowOption(args, window)) return 1;
  const auto vk = args.size() == 1 ? VirtualKey(args[0]) : std::nullopt;
  if (!vk) {
    Fail("usage: machine key [--alt] [--window CLASS] KEY   (ENTER, ESC, TAB, SPACE, F4, A, 0x41, ...)");
    return 2;
  }
  win::HWND to = window ? window->hwnd : nullptr;
  if (!SendMachineKey(*vk, true, alt, to)) {
    Fail("no shown window takes the key");
    return 1;
  }
  // The program may have ended on the key going down (Escape, Alt+F4): then nobody is left to
  // see it come up.
  SendMachineKey(*vk, false, alt, to);
  return 0;
}

}  // namespace machine_tool
