#include "host/clock.h"

#include <time.h>

namespace host {

LocalTime ReadLocalTime() {
  LocalTime local;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return local;
  const time_t seconds = now.tv_sec;
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second
  local.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return local;
}

}  // namespace host
