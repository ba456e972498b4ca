#include "base/instance_window.h"

#include "platform/window.h"

// The single-instance holder comes with the process code; until it is part of the build there
// is nothing to hand off to.
#if __has_include("base/instance_mutex.h")
#include "base/instance_mutex.h"

void ShowOtherInstanceWindow() {
  if (win::HWND other = win::FindWindowW(kInstanceWindowClass, nullptr))
    win::PostMessageW(other, WM_SHOW_INSTANCE, 0, 0);
}

namespace {
const bool g_installed = (CInstanceMutex::SetShowOtherInstance(&ShowOtherInstanceWindow), true);
}  // namespace

bool InstanceHandOffInstalled() { return g_installed; }

#else

void ShowOtherInstanceWindow() {
  if (win::HWND other = win::FindWindowW(u"OrvyWallPaperSetupMainWnd", nullptr)) win::PostMessageW(other, 0x1400, 0, 0);
}

bool InstanceHandOffInstalled() { return false; }

#endif
