#pragma once
// For tests and tools, when the machine's windows are on an X server: the screen as the server
// shows it, and clicks delivered through the server to the X window under the point.
#include <optional>

#include "platform/linux/testing/user_test.h"

namespace win::backend::testing {

// True when this process would put its windows on an X server (DISPLAY set, not forced headless).
bool X11DisplayChosen();
// The whole root window of the display named by DISPLAY (opaque pixels); none when unreachable.
std::optional<Picture> GrabX11Screen();
// Move, press and release at a root point, sent to the top-level X window there; false when the
// server cannot be reached or no window is at the point.
bool ClickX11(int x, int y, bool right);

}  // namespace win::backend::testing
