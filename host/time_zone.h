#pragma once
// The local time zone read straight from its TZif file, as the C library
// reads it, without stdio: the transitions of the file's table, its first
// standard type before them, and the POSIX TZ rule of its footer past them.
// Whatever this reader does not handle (leap seconds, a TZ that names no
// file, a malformed file or rule) is left to the C library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The proleptic Gregorian date and time of day `seconds` after 1970-01-01
/// 00:00:00 (before it when negative).
CivilTime CivilFromSeconds(int64_t seconds);

/// The zone file the C library reads for the environment's TZ and TZDIR
/// (each null when unset): /etc/localtime without TZ, else the TZ name
/// less a leading ':', under TZDIR or /usr/share/zoneinfo when relative.
/// Empty where the C library does something else first (an empty name) or
/// where a name climbs out of the folder ("../").
std::string ZoneFilePath(const char* tz, const char* tzdir);

/// A TZif file's table, checked: it points into the file's bytes.
struct Zone {
  std::string_view block;  // the data block the times are read from
  size_t time_width = 4;   // bytes of a time: 4 in a version 1 file, else 8
  uint32_t transitions = 0;
  uint32_t types = 0;
  std::string_view rule;  // the footer's POSIX TZ rule, "" when none
};

/// The table of the TZif bytes `tzif`; nullopt when they are not a TZif
/// file this reader handles.
std::optional<Zone> ReadZone(std::string_view tzif);

/// Seconds east of UTC in effect at `utc_seconds` in `zone`; nullopt when
/// its rule is one this reader does not handle.
std::optional<int32_t> OffsetAt(const Zone& zone, int64_t utc_seconds);

/// ReadZone, then OffsetAt.
std::optional<int32_t> ZoneOffset(std::string_view tzif, int64_t utc_seconds);

/// Seconds east of UTC under the POSIX TZ rule `rule` (e.g.
/// "CET-1CEST,M3.5.0,M10.5.0/3") at `utc_seconds`; nullopt for a rule this
/// reader does not handle, such as one with a daylight name but no dates.
std::optional<int32_t> RuleOffset(std::string_view rule, int64_t utc_seconds);

}  // namespace host
