#pragma once
// The clocks: local time, read once per record; a monotonic count of
// milliseconds for deadlines; and sleeping.

#include <cstdint>
#include <string>

namespace host {

struct LocalTime {
  int year = 1980;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
};

/// Whether the local time zone could be loaded, and if not, from where and
/// why not.
struct ZoneLoad {
  bool loaded = true;
  std::string source;  // "TZ=Asia/Kathmandu", or the system's zone file
  std::string reason;  // why it could not be loaded
};

/// Loads the local time zone (from TZ on POSIX) once, at the program's
/// start, before any board file is opened: the zone's files are then read
/// before the info file is held, not while it is. A zone source that is no
/// zone file (a FIFO that would keep the read waiting, a device, a file of
/// other bytes), cannot be opened, or names neither a zone file nor a TZ
/// rule is not loaded: the clock is UTC then, and the answer says why.
ZoneLoad LoadTimeZone();

/// The real-time clock in the local time zone, to hundredths of a second;
/// a leap second shows as second 59.
LocalTime ReadLocalTime();

/// Milliseconds of CLOCK_MONOTONIC, for deadlines.
int64_t MonotonicMs();

/// Sleeps the whole time, signals or not; nothing for 0 or less.
void SleepMilliseconds(int milliseconds);

}  // namespace host
