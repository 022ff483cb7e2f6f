#include "host/clock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <optional>

#include "host/time_zone.h"

namespace host {
namespace {

// Larger than any zone file of the time zone database.
constexpr size_t kZoneFileLimit = 16384;

// The offset from UTC at `seconds` read from the zone file TZ names, with
// one open and one read where the C library would read it through stdio;
// nullopt leaves the conversion to the C library.
// A file gives all it has to one read, so a read that comes back short of
// the buffer has reached the end. Had it been cut short all the same (a
// signal, a stream), what it got is no whole zone file, which the checks
// refuse: the C library then reads the file itself.
std::optional<int32_t> OffsetFromZoneFile(time_t seconds) {
  const std::string path = ZoneFilePath(getenv("TZ"), getenv("TZDIR"));
  if (path.empty()) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char bytes[kZoneFileLimit];
  ssize_t got = 0;
  do {
    got = read(fd, bytes, sizeof bytes);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got < 0 || static_cast<size_t>(got) == sizeof bytes) return std::nullopt;
  return ZoneOffset(std::string_view(bytes, static_cast<size_t>(got)), seconds);
}

void FromCivil(const CivilTime& civil, LocalTime* local) {
  local->year = static_cast<int>(civil.year);
  local->month = civil.month;
  local->day = civil.day;
  local->hour = civil.hour;
  local->minute = civil.minute;
  local->second = civil.second;
}

bool FromLocaltime(time_t seconds, LocalTime* local) {
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  local->year = parts.tm_year + 1900;
  local->month = parts.tm_mon + 1;
  local->day = parts.tm_mday;
  local->hour = parts.tm_hour;
  local->minute = parts.tm_min;
  local->second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second
  return true;
}

}  // namespace

LocalTime ReadLocalTime() {
  LocalTime local;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return local;
  const time_t seconds = now.tv_sec;
  if (const auto offset = OffsetFromZoneFile(seconds)) {
    FromCivil(CivilFromSeconds(int64_t{seconds} + *offset), &local);
  } else if (!FromLocaltime(seconds, &local)) {
    return local;
  }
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
