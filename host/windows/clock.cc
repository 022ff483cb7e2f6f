#include "host/clock.h"

#include <windows.h>

namespace host {

// The system keeps the zone loaded itself; TZ has no say.
ZoneLoad LoadTimeZone() { return {}; }

// The system's local time, in the zone and with the daylight rules the
// system is set to.
LocalTime ReadLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime local;
  local.year = now.wYear;
  local.month = now.wMonth;
  local.day = now.wDay;
  local.hour = now.wHour;
  local.minute = now.wMinute;
  local.second = now.wSecond;
  local.hundredths = now.wMilliseconds / 10;
  return local;
}

int64_t MonotonicMs() { return static_cast<int64_t>(GetTickCount64()); }

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace host
