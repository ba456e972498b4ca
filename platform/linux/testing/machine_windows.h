#pragma once
// For tests and tools: the windows of every process of the current machine, seen and driven from
// outside those processes (through what each display publishes under the machine's run folder).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/testing/user_test.h"
#include "platform/window.h"

namespace win::backend::testing {

struct MachineWindow {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  std::u16string cls;
  std::u16string title;
  RECT rect{};  // on the screen; empty when the window was never placed
  bool visible = false;
  bool iconic = false;
  bool layered = false;
  bool hasPicture = false;
  std::uint64_t zStamp = 0;
};

// Shown windows first, topmost first; then the hidden ones.
std::vector<MachineWindow> ListMachineWindows();
// The first window of that class (case-insensitive), in the order above.
std::optional<MachineWindow> FindMachineWindow(const std::u16string& cls);
std::optional<Picture> ReadMachineWindowPicture(HWND hwnd);
// The shown windows over a black desktop of the machine's screen size.
Picture ComposeMachineScreen();
// The topmost shown window whose picture is not fully transparent at the point.
std::optional<MachineWindow> MachineWindowAt(int x, int y);
// Mouse input at a screen point, handed to the process of `window` (by default the window under
// the point); false when there is none or it cannot be reached.
bool SendMachineMouse(UINT message, int x, int y, HWND window = nullptr);
// A key, handed to the process of `window` (by default the topmost shown window).
bool SendMachineKey(int virtualKey, bool down, bool alt, HWND window = nullptr);

}  // namespace win::backend::testing
