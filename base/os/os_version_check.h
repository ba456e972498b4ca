#pragma once
// The real Windows version, also where the program's manifest makes the classic version call
// stop at 6.3: the classic call, then ntdll's RtlGetVersion, then the version resource of the
// kernel file, each taken when it is higher.
#include "platform/osinfo.h"

class COSVersionCheck {
 public:
  enum Source { kUndetermined = -1, kSystemCalls = 0, kKernelFile = 1 };

  // Created on first use, destroyed at exit.
  static COSVersionCheck& Instance();

  // Determines the version on first use.
  const win::OSVERSIONINFOEXW& GetVersion();
  win::DWORD Major() { return GetVersion().dwMajorVersion; }
  win::DWORD Minor() { return GetVersion().dwMinorVersion; }
  win::DWORD Build() { return GetVersion().dwBuildNumber; }
  // Where the answer came from.
  Source GetSource() const { return source_; }

  COSVersionCheck() = default;  // public for tests that need a fresh answer
  COSVersionCheck(const COSVersionCheck&) = delete;
  COSVersionCheck& operator=(const COSVersionCheck&) = delete;

 private:
  void Determine();

  win::OSVERSIONINFOEXW version_{};
  Source source_ = kUndetermined;
};
