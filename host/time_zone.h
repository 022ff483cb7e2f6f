#pragma once
// The local time zone as the C library sets it up from TZ, without the C
// library: the TZif file TZ names (its table, leap seconds and footer rule),
// else TZ read as a POSIX TZ string, else UTC; the C library's quirks
// included, so that the programs show the local time it would give.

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
  int second = 0;  // 60 in an inserted leap second
};

/// The proleptic Gregorian date and time of day `seconds` after 1970-01-01
/// 00:00:00 (before it when negative).
CivilTime CivilFromSeconds(int64_t seconds);

/// Where a zone's local time stands at a moment.
struct ZoneTime {
  int64_t offset = 0;           // seconds east of UTC
  int64_t leap_correction = 0;  // leap seconds the clock has counted by then
  int leap_hit = 0;             // seconds past 59 in an inserted leap second
};

/// The local date and time of `utc_seconds` at `zone_time`.
CivilTime LocalCivilTime(int64_t utc_seconds, const ZoneTime& zone_time);

/// The environment the zone is taken from.
struct ZoneSetting {
  const char* tz = nullptr;     // TZ, null when unset
  const char* tzdir = nullptr;  // TZDIR, null when unset
  bool secure = false;          // set-user-ID: zone files only from the database
};

/// The zone file the C library tries first for `setting`: /etc/localtime
/// without TZ, "Universal" for an empty TZ, else the TZ name less a leading
/// ':', under TZDIR or /usr/share/zoneinfo when relative. Empty when none is
/// tried (TZ ":", or a name a set-user-ID program may not read).
std::string ZoneFilePath(const ZoneSetting& setting);

/// A TZif file's table, checked as the C library checks it: it points into
/// the file's bytes.
struct Zone {
  std::string_view block;  // the data block the times are read from
  size_t time_width = 4;   // bytes of a time: 4 in a version 1 file, else 8
  uint32_t transitions = 0;
  uint32_t types = 0;
  uint32_t name_bytes = 0;
  uint32_t leaps = 0;
  uint32_t is_std = 0;
  uint32_t is_ut = 0;
  std::string_view rule;  // the footer's POSIX TZ rule, "" when none
};

/// The table of the TZif bytes `tzif`; nullopt when the C library would
/// not load them.
std::optional<Zone> ReadZone(std::string_view tzif);

/// The local time in `zone` at `utc_seconds`. A footer rule with a
/// daylight name but no dates takes the United States' dates here; only
/// ZoneTimeAt looks for the default rules file the C library reads then.
ZoneTime ZoneTimeIn(const Zone& zone, int64_t utc_seconds);

/// The zone files, read whole.
class ZoneFiles {
 public:
  /// The bytes of the file at `path`, valid until the next call; nullopt
  /// when it cannot be opened or read.
  virtual std::optional<std::string_view> Read(const std::string& path) = 0;

 protected:
  ZoneFiles() = default;
  ZoneFiles(const ZoneFiles&) = default;
  ZoneFiles& operator=(const ZoneFiles&) = default;
  ~ZoneFiles() = default;
};

/// The local time at `utc_seconds` as the C library gives it for
/// `setting`: the zone file, else TZ as a POSIX TZ string (one with a
/// daylight name but no dates takes them from TZDIR's "posixrules"), else
/// UTC.
ZoneTime ZoneTimeAt(const ZoneSetting& setting, int64_t utc_seconds, ZoneFiles& files);

}  // namespace host
