#pragma once
// The process's text log: lines wait in memory and are appended to the file, which is opened
// and closed again for every flush, so that several processes can share it and nothing
// written is lost when the process dies.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/threads/locker.h"
#include "platform/systime.h"

class CSmartLogger {
 public:
  using Clock = void (*)(win::SYSTEMTIME*);

  // The longest message in UTF-16 units; a longer one is dropped whole.
  static constexpr std::size_t kMaxMessage = 511;
  // More pending lines than this make AddLine flush by itself.
  static constexpr std::size_t kMaxPending = 100;
  // An existing log file larger than this is deleted when the path is set.
  static constexpr long long kMaxFileSize = 0x40000000;

  CSmartLogger();
  CSmartLogger(const CSmartLogger&) = delete;
  CSmartLogger& operator=(const CSmartLogger&) = delete;
  // Pending lines are dropped, not written.
  virtual ~CSmartLogger();

  void SetLogPath(std::u16string_view path);
  // Queues "time stamp + text (+ line feed)"; returns the number of pending lines after it.
  std::size_t AddLine(std::u16string_view text);
  // Appends the banner (once per logger) and every pending line to the file. Pending lines are
  // kept while there is no path and dropped once a flush was attempted. True when the file
  // was opened.
  bool Flush();
  void ClearPending();

  // Where the time stamps come from (GetLocalTime unless a test says otherwise).
  void SetClock(Clock clock);

 private:
  std::u16string TimeStamp();

  _BaseModule::CCriticalSection lock_;
  std::vector<std::u16string> pending_;
  std::u16string path_;
  bool banner_ = true;
  Clock clock_;
};

inline constexpr char16_t kLogFileName[] = u"vanta_uninst.log";

// The one logger of the process. It is never destroyed, so threads still logging while the
// process exits find it intact.
CSmartLogger& TheLogger();

// Points the process's logger at kLogFileName in the user's temporary folder. False when the
// folder cannot be had (the logger then keeps its lines pending).
bool SetLogPathInTempFolder();
