#include <time.h>

#include "platform/systime.h"

namespace win {
namespace {

void Fill(SYSTEMTIME* out, const struct tm& t, long nanoseconds) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap seconds on Windows
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

}  // namespace

ULONGLONG GetTickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);  // counts suspended time too, as the Windows tick does
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void GetLocalTime(SYSTEMTIME* time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  localtime_r(&ts.tv_sec, &t);
  Fill(time, t, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  gmtime_r(&ts.tv_sec, &t);
  Fill(time, t, ts.tv_nsec);
}

}  // namespace win
