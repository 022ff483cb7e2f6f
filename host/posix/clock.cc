#include "host/clock.h"

#include <errno.h>
#include <time.h>

namespace host {

void LoadTimeZone() { tzset(); }

LocalTime ReadLocalTime() {
  LocalTime local;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return local;
  tm parts{};
  if (localtime_r(&now.tv_sec, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec < 60 ? parts.tm_sec : 59;  // a leap second
  local.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return local;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace host
