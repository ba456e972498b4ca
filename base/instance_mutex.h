#pragma once
// Keeps a second installer or uninstaller of the product out of the machine: whoever holds the
// machine-wide mutex "OrvyWallPaperInstaller" runs, the next one brings it forward and leaves.
#include <vector>

#include "platform/handle.h"
#include "platform/sync.h"

inline constexpr const char16_t* kInstanceMutexName = u"OrvyWallPaperInstaller";
// The running instance's main window, and what it is sent to come forward.
inline constexpr const char16_t* kInstanceWindowClass = u"OrvyWallPaperSetupMainWnd";
inline constexpr win::UINT WM_SHOW_INSTANCE = 0x1400;  // WM_USER + 0x1000

class CInstanceMutex {
 public:
  // Finds the running instance's main window (kInstanceWindowClass) and posts it
  // WM_SHOW_INSTANCE with wParam 0 and lParam 0. Installed by the window code; while none is
  // installed, a refused start only reports false.
  using ShowOtherInstanceFn = void (*)();
  static void SetShowOtherInstance(ShowOtherInstanceFn show);

  CInstanceMutex();
  virtual ~CInstanceMutex();  // closes every handle still held
  CInstanceMutex(const CInstanceMutex&) = delete;
  CInstanceMutex& operator=(const CInstanceMutex&) = delete;

  // Creates the mutex asking for ownership. False when it already existed (the other instance
  // has been asked to come forward); true when this process now holds it, and also when the
  // mutex could not be created at all (the program then runs unguarded).
  bool CheckSingleInstance();
  // Closes every held handle (outside the lock); always TRUE.
  win::BOOL ReleaseAll();

 private:
  win::CRITICAL_SECTION lock_;
  std::vector<win::HANDLE> handles_;
};

// The program's one holder.
extern CInstanceMutex g_instanceMutex;
