#pragma once
// The window side of the single-instance check: a second start finds the running instance's
// main window by its class and posts it WM_SHOW_INSTANCE, so that it comes forward. Installed
// into CInstanceMutex when the program starts.

// FindWindowW(kInstanceWindowClass) + PostMessageW(WM_SHOW_INSTANCE, 0, 0); nothing when no
// such window exists (the other instance may not have made it yet).
void ShowOtherInstanceWindow();
// True once the hand-off is installed (it is, before main, in every program that links it).
bool InstanceHandOffInstalled();
