#include "host/time_zone.h"

#include <array>

namespace host {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int32_t kSecondsPerHour = 3600;

// The TZif layout: a 44-byte header ("TZif", the version, 15 reserved bytes,
// six big-endian counts), then the data block the counts size; from version
// 2 on, a second header and block with 8-byte times, then "\nRULE\n".
constexpr std::string_view kTzifMagic = "TZif";
constexpr size_t kTzifHeaderSize = 44;
constexpr size_t kTzifCountsAt = 20;
constexpr size_t kTzifTypeSize = 6;  // a 4-byte offset, isdst, name index

struct TzifCounts {
  uint32_t is_ut = 0;
  uint32_t is_std = 0;
  uint32_t leaps = 0;
  uint32_t transitions = 0;
  uint32_t types = 0;
  uint32_t name_bytes = 0;
};

uint32_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  return Byte(bytes, at) << 24U | Byte(bytes, at + 1) << 16U | Byte(bytes, at + 2) << 8U |
         Byte(bytes, at + 3);
}

int64_t BigEndianTime(std::string_view bytes, size_t at, size_t width) {
  if (width == 4) return static_cast<int32_t>(BigEndian32(bytes, at));
  const uint64_t high = BigEndian32(bytes, at);
  return static_cast<int64_t>(high << 32U | BigEndian32(bytes, at + 4));
}

std::optional<TzifCounts> ReadHeader(std::string_view tzif, size_t at) {
  if (tzif.size() < at + kTzifHeaderSize || tzif.substr(at, 4) != kTzifMagic) return std::nullopt;
  const size_t counts = at + kTzifCountsAt;
  TzifCounts read{BigEndian32(tzif, counts),      BigEndian32(tzif, counts + 4),
                  BigEndian32(tzif, counts + 8),  BigEndian32(tzif, counts + 12),
                  BigEndian32(tzif, counts + 16), BigEndian32(tzif, counts + 20)};
  // Every count is bounded by what a file this reader is handed can hold.
  if (read.transitions > tzif.size() || read.types > tzif.size() || read.name_bytes > tzif.size() ||
      read.leaps > tzif.size() || read.is_ut > tzif.size() || read.is_std > tzif.size()) {
    return std::nullopt;
  }
  return read;
}

size_t BlockSize(const TzifCounts& counts, size_t time_width) {
  return counts.transitions * (time_width + 1) + counts.types * kTzifTypeSize + counts.name_bytes +
         counts.leaps * (time_width + 4) + counts.is_std + counts.is_ut;
}

// One data block, checked the way the C library checks it.
struct TzifBlock {
  std::string_view bytes;
  size_t time_width = 4;
  TzifCounts counts;

  int64_t Transition(size_t i) const { return BigEndianTime(bytes, i * time_width, time_width); }
  uint8_t TypeOf(size_t i) const {
    return static_cast<uint8_t>(bytes[counts.transitions * time_width + i]);
  }
  size_t TypeAt(size_t type) const {
    return counts.transitions * (time_width + 1) + type * kTzifTypeSize;
  }
  int32_t Offset(size_t type) const {
    return static_cast<int32_t>(BigEndian32(bytes, TypeAt(type)));
  }
  uint8_t IsDst(size_t type) const { return static_cast<uint8_t>(bytes[TypeAt(type) + 4]); }
  uint8_t NameIndex(size_t type) const { return static_cast<uint8_t>(bytes[TypeAt(type) + 5]); }
};

bool BlockIsSound(const TzifBlock& block) {
  const TzifCounts& counts = block.counts;
  if (counts.types == 0 || counts.leaps != 0) return false;  // leap seconds: the C library's
  if (counts.is_std > counts.types || counts.is_ut > counts.types) return false;
  int64_t previous = 0;
  for (size_t i = 0; i < counts.transitions; ++i) {
    const int64_t at = block.Transition(i);
    if (block.TypeOf(i) >= counts.types || (i > 0 && at <= previous)) return false;
    previous = at;
  }
  for (size_t type = 0; type < counts.types; ++type) {
    if (block.IsDst(type) > 1 || block.NameIndex(type) >= counts.name_bytes) return false;
  }
  return true;
}

// The block times are read from, and the footer's rule ("" when none).
struct TzifZone {
  TzifBlock block;
  std::string_view rule;
};

std::optional<TzifZone> ReadTzif(std::string_view tzif) {
  const auto first = ReadHeader(tzif, 0);
  if (!first) return std::nullopt;
  const char version = tzif[4];
  size_t at = kTzifHeaderSize;
  TzifZone zone{{tzif.substr(at), 4, *first}, {}};
  if (version != '\0') {
    at += BlockSize(*first, 4);
    const auto second = ReadHeader(tzif, at);
    if (!second) return std::nullopt;
    at += kTzifHeaderSize;
    zone.block = {tzif.substr(at), 8, *second};
  }
  const size_t size = BlockSize(zone.block.counts, zone.block.time_width);
  if (tzif.size() - at < size) return std::nullopt;
  zone.block.bytes = tzif.substr(at, size);
  if (version != '\0') {
    const std::string_view footer = tzif.substr(at + size);
    const size_t end = footer.find('\n', 1);
    // The rule runs to the file's last byte, as the C library takes it.
    if (footer.empty() || footer[0] != '\n' || end != footer.size() - 1) return std::nullopt;
    zone.rule = footer.substr(1, end - 1);
  }
  if (!BlockIsSound(zone.block)) return std::nullopt;
  return zone;
}

// Before the first transition, or with none, the first standard type (the
// first type when all are daylight ones).
size_t TypeBeforeTransitions(const TzifBlock& block) {
  for (size_t type = 0; type < block.counts.types; ++type) {
    if (block.IsDst(type) == 0) return type;
  }
  return 0;
}

// The type of the last transition at or before `seconds`, which is not
// before the first.
size_t TypeAtOrBefore(const TzifBlock& block, int64_t seconds) {
  size_t low = 0;
  size_t high = block.counts.transitions;  // Transition(high) > seconds, or the end
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (block.Transition(middle) <= seconds) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return block.TypeOf(low);
}

// The POSIX TZ rule: "STD OFFSET[DST[OFFSET][,START[/TIME],END[/TIME]]]",
// offsets west of UTC; read as the C library reads it.
enum class DateKind { kJulianNoLeap, kDayOfYear, kMonthWeekDay };

struct ChangeDate {
  DateKind kind = DateKind::kDayOfYear;
  int day = 0;  // Jn: 1..365; n: 0..365; Mm.w.d: the weekday 0..6
  int month = 0;
  int week = 0;
  int64_t seconds = int64_t{2} * kSecondsPerHour;  // local time of day of the change
};

struct ZoneRule {
  int32_t standard = 0;  // seconds east of UTC
  int32_t daylight = 0;
  bool has_daylight = false;
  ChangeDate start;  // to daylight time, in standard local time
  ChangeDate end;    // back, in daylight local time
};

// The C library reads names and numbers as ASCII, whatever the locale.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }

  bool Name() {
    size_t length = 0;
    if (Take('<')) {
      while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '+' || Peek() == '-') {
        ++at_;
        ++length;
      }
      return Take('>') && length >= 3;
    }
    while (IsLetter(Peek())) {
      ++at_;
      ++length;
    }
    return length >= 3;
  }

  std::optional<int> Number(int most) {
    if (!IsDigit(Peek())) return std::nullopt;
    int value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (text_[at_++] - '0');
      if (value > most) return std::nullopt;
    }
    return value;
  }

  // hh[:mm[:ss]] in seconds, hours up to `most_hours`.
  std::optional<int64_t> Clock(int most_hours) {
    const auto hours = Number(most_hours);
    if (!hours) return std::nullopt;
    int64_t seconds = int64_t{*hours} * kSecondsPerHour;
    for (const int64_t unit : {60, 1}) {
      if (!Take(':')) break;
      const auto part = Number(59);
      if (!part) return std::nullopt;
      seconds += *part * unit;
    }
    return seconds;
  }

  // [+|-]hh[:mm[:ss]], west of UTC, turned east.
  std::optional<int32_t> Offset() {
    const bool east = Take('-');
    if (!east) Take('+');
    const auto seconds = Clock(24);
    if (!seconds) return std::nullopt;
    return static_cast<int32_t>(east ? *seconds : -*seconds);
  }

  std::optional<ChangeDate> Date() {
    ChangeDate date;
    if (Take('M')) {
      const auto month = Number(12);
      const auto week = Take('.') ? Number(5) : std::nullopt;
      const auto weekday = Take('.') ? Number(6) : std::nullopt;
      if (!month || !week || !weekday || *month < 1 || *week < 1) return std::nullopt;
      date = {DateKind::kMonthWeekDay, *weekday, *month, *week};
    } else {
      const bool julian = Take('J');
      const auto day = Number(365);
      if (!day || (julian && *day == 0)) return std::nullopt;
      date.kind = julian ? DateKind::kJulianNoLeap : DateKind::kDayOfYear;
      date.day = *day;
    }
    if (Take('/')) {
      const bool before = Take('-');
      const auto seconds = Clock(167);
      if (!seconds) return std::nullopt;
      date.seconds = before ? -*seconds : *seconds;
    }
    return date;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::optional<ZoneRule> ParseRule(std::string_view text) {
  RuleReader reader(text);
  ZoneRule rule;
  if (!reader.Name()) return std::nullopt;
  const auto standard = reader.Offset();
  if (!standard) return std::nullopt;
  rule.standard = rule.daylight = *standard;
  if (reader.AtEnd()) return rule;
  if (!reader.Name()) return std::nullopt;
  rule.has_daylight = true;
  rule.daylight = *standard + kSecondsPerHour;
  if (reader.Peek() != ',') {
    const auto daylight = reader.Offset();
    if (!daylight) return std::nullopt;
    rule.daylight = *daylight;
  }
  // Without dates the C library looks for a rules file first: not handled.
  if (!reader.Take(',')) return std::nullopt;
  const auto start = reader.Date();
  const auto end = reader.Take(',') ? reader.Date() : std::nullopt;
  if (!start || !end || !reader.AtEnd()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

constexpr std::array<int, 13> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151, 181,
                                                  212, 243, 273, 304, 334, 365};

int DaysBefore(int month, bool leap) {
  return kDaysBeforeMonth[month - 1] + (leap && month > 2 ? 1 : 0);
}

// The UTC second a change happens in `year`, given the offset in effect
// before it. As the C library does, the year's start is taken as 1970's for
// the years before 1970.
int64_t ChangeTime(const ChangeDate& date, int64_t year, int32_t offset_before) {
  const bool leap = IsLeapYear(year);
  int64_t day = year > 1970 ? DaysFromCivil(year, 1, 1) : 0;
  switch (date.kind) {
    case DateKind::kJulianNoLeap: day += date.day - 1 + (date.day >= 60 && leap ? 1 : 0); break;
    case DateKind::kDayOfYear: day += date.day; break;
    case DateKind::kMonthWeekDay: {
      const int64_t first = DaysFromCivil(year, date.month, 1);
      const int64_t first_weekday = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
      int64_t day_of_month = (date.day - first_weekday + 7) % 7;
      const int month_length = DaysBefore(date.month + 1, leap) - DaysBefore(date.month, leap);
      for (int week = 1; week < date.week && day_of_month + 7 < month_length; ++week) {
        day_of_month += 7;
      }
      day += DaysBefore(date.month, leap) + day_of_month;
      break;
    }
  }
  return day * kSecondsPerDay + date.seconds - offset_before;
}

std::optional<int32_t> OffsetUnder(const ZoneRule& rule, int64_t utc_seconds) {
  if (!rule.has_daylight) return rule.standard;
  const int64_t year = CivilFromSeconds(utc_seconds).year;
  const int64_t start = ChangeTime(rule.start, year, rule.standard);
  const int64_t end = ChangeTime(rule.end, year, rule.daylight);
  // Southern zones start daylight time late in the year and end it early.
  const bool daylight = start > end ? (utc_seconds < end || utc_seconds >= start)
                                    : (utc_seconds >= start && utc_seconds < end);
  return daylight ? rule.daylight : rule.standard;
}

}  // namespace

CivilTime CivilFromSeconds(int64_t seconds) {
  const int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : (seconds + 1) / kSecondsPerDay - 1;
  const int64_t of_day = seconds - days * kSecondsPerDay;
  // Years counted from March, so that the leap day ends a year.
  const int64_t shifted = days + 719468;
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t day_of_era = shifted - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t march_month = (5 * day_of_year + 2) / 153;
  CivilTime civil;
  civil.month = static_cast<int>(march_month < 10 ? march_month + 3 : march_month - 9);
  civil.year = year_of_era + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.day = static_cast<int>(day_of_year - (153 * march_month + 2) / 5 + 1);
  civil.hour = static_cast<int>(of_day / kSecondsPerHour);
  civil.minute = static_cast<int>(of_day % kSecondsPerHour / 60);
  civil.second = static_cast<int>(of_day % 60);
  return civil;
}

std::string ZoneFilePath(const char* tz, const char* tzdir) {
  if (tz == nullptr) return "/etc/localtime";
  std::string_view name = tz;
  if (name.empty()) return {};
  if (name.front() == ':') name.remove_prefix(1);
  if (name.empty() || name.find("../") != std::string_view::npos) return {};
  if (name.front() == '/') return std::string(name);
  const std::string_view folder =
      tzdir != nullptr && *tzdir != '\0' ? std::string_view(tzdir) : "/usr/share/zoneinfo";
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

std::optional<int32_t> RuleOffset(std::string_view rule, int64_t utc_seconds) {
  const auto parsed = ParseRule(rule);
  if (!parsed) return std::nullopt;
  return OffsetUnder(*parsed, utc_seconds);
}

std::optional<Zone> ReadZone(std::string_view tzif) {
  const auto read = ReadTzif(tzif);
  if (!read) return std::nullopt;
  const TzifBlock& block = read->block;
  return Zone{block.bytes, block.time_width, block.counts.transitions, block.counts.types,
              read->rule};
}

std::optional<int32_t> OffsetAt(const Zone& zone, int64_t utc_seconds) {
  TzifCounts counts;
  counts.transitions = zone.transitions;
  counts.types = zone.types;
  const TzifBlock block{zone.block, zone.time_width, counts};
  if (zone.transitions == 0 || utc_seconds < block.Transition(0)) {
    return block.Offset(TypeBeforeTransitions(block));
  }
  if (utc_seconds >= block.Transition(zone.transitions - 1) && !zone.rule.empty()) {
    return RuleOffset(zone.rule, utc_seconds);
  }
  return block.Offset(TypeAtOrBefore(block, utc_seconds));
}

std::optional<int32_t> ZoneOffset(std::string_view tzif, int64_t utc_seconds) {
  const auto zone = ReadZone(tzif);
  if (!zone) return std::nullopt;
  return OffsetAt(*zone, utc_seconds);
}

}  // namespace host
