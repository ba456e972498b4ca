#pragma once
// Clocks: the tick counter and the wall-clock time.
#include "platform/types.h"

namespace win {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Milliseconds since the system started (the 32-bit form wraps after 49.7 days).
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The current time in the host's time zone, and in UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

}  // namespace win
