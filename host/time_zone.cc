#include "host/time_zone.h"

#include <algorithm>
#include <array>
#include <limits>

namespace host {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int32_t kSecondsPerHour = 3600;

// The zone when TZ is unset, the folder of relative names, the file an
// empty TZ names, and the one whose transitions a TZ string with a daylight
// name but no dates borrows.
constexpr std::string_view kDefaultZone = "/etc/localtime";
constexpr std::string_view kDefaultZoneFolder = "/usr/share/zoneinfo";
constexpr std::string_view kEmptyTzZone = "Universal";
constexpr std::string_view kDefaultRulesZone = "posixrules";

// The TZif layout: a 44-byte header ("TZif", the version, 15 reserved bytes,
// six big-endian counts), then the data block the counts size; from version
// 2 on, a second header and block with 8-byte times, then "\nRULE\n".
constexpr std::string_view kTzifMagic = "TZif";
constexpr size_t kTzifHeaderSize = 44;
constexpr size_t kTzifCountsAt = 20;
constexpr size_t kTzifTypeSize = 6;        // a 4-byte offset, isdst, name index
constexpr size_t kTzifLeapChangeSize = 4;  // after the leap second's time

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
  if (tzif.size() < at || tzif.size() - at < kTzifHeaderSize || tzif.substr(at, 4) != kTzifMagic) {
    return std::nullopt;
  }
  const size_t counts = at + kTzifCountsAt;
  TzifCounts read{BigEndian32(tzif, counts),      BigEndian32(tzif, counts + 4),
                  BigEndian32(tzif, counts + 8),  BigEndian32(tzif, counts + 12),
                  BigEndian32(tzif, counts + 16), BigEndian32(tzif, counts + 20)};
  if (read.is_std > read.types || read.is_ut > read.types) return std::nullopt;
  return read;
}

uint64_t BlockSize(const TzifCounts& counts, size_t time_width) {
  return uint64_t{counts.transitions} * (time_width + 1) + uint64_t{counts.types} * kTzifTypeSize +
         counts.name_bytes + uint64_t{counts.leaps} * (time_width + kTzifLeapChangeSize) +
         counts.is_std + counts.is_ut;
}

// Where the parts of a zone's data block start.
size_t TypesAt(const Zone& zone) { return zone.transitions * (zone.time_width + 1); }
size_t LeapsAt(const Zone& zone) {
  return TypesAt(zone) + zone.types * kTzifTypeSize + zone.name_bytes;
}
size_t IsStdAt(const Zone& zone) {
  return LeapsAt(zone) + zone.leaps * (zone.time_width + kTzifLeapChangeSize);
}

int64_t TransitionAt(const Zone& zone, size_t i) {
  return BigEndianTime(zone.block, i * zone.time_width, zone.time_width);
}
uint8_t TypeOf(const Zone& zone, size_t i) {
  return static_cast<uint8_t>(zone.block[zone.transitions * zone.time_width + i]);
}
size_t TypeRecord(const Zone& zone, size_t type) { return TypesAt(zone) + type * kTzifTypeSize; }
int32_t TypeOffset(const Zone& zone, size_t type) {
  return static_cast<int32_t>(BigEndian32(zone.block, TypeRecord(zone, type)));
}
bool IsDst(const Zone& zone, size_t type) { return zone.block[TypeRecord(zone, type) + 4] != 0; }
uint8_t NameIndex(const Zone& zone, size_t type) {
  return static_cast<uint8_t>(zone.block[TypeRecord(zone, type) + 5]);
}
bool IsStd(const Zone& zone, size_t type) {
  return type < zone.is_std && zone.block[IsStdAt(zone) + type] != 0;
}
bool IsUt(const Zone& zone, size_t type) {
  return type < zone.is_ut && zone.block[IsStdAt(zone) + zone.is_std + type] != 0;
}

// What the C library checks before it takes a file: every transition's
// type exists, every type's daylight flag is 0 or 1 and its name index at
// most the name bytes. Times out of order are taken as they come.
bool TableIsSound(const Zone& zone) {
  for (size_t i = 0; i < zone.transitions; ++i) {
    if (TypeOf(zone, i) >= zone.types) return false;
  }
  for (size_t type = 0; type < zone.types; ++type) {
    const auto is_dst = static_cast<uint8_t>(zone.block[TypeRecord(zone, type) + 4]);
    if (is_dst > 1 || NameIndex(zone, type) > zone.name_bytes) return false;
  }
  return true;
}

// The footer: everything after the data block. Its first byte must be a
// newline, and its last byte is dropped whatever it is, as the C library
// takes it; the rule ends at a NUL.
std::string_view FooterRule(std::string_view footer) {
  if (footer[0] != '\n') return {};
  const std::string_view rule = footer.substr(1, footer.size() - 2);
  return rule.substr(0, rule.find('\0'));
}

// The POSIX TZ string, "STD OFFSET[DST[OFFSET][,START[/TIME],END[/TIME]]]"
// with offsets west of UTC, read as the C library reads it: what it reads
// before a mistake stays in effect, numbers are read as its scanf reads
// "%hu" (blanks and a sign allowed, kept to 16 bits), and a missing date is
// the United States' rule.
enum class DateKind : uint8_t { kDayOfYear, kJulianNoLeap, kMonthWeekDay };

struct ChangeRule {
  DateKind kind = DateKind::kDayOfYear;
  uint16_t month = 0;
  uint16_t week = 0;
  uint16_t day = 0;     // Jn: 1..365; n: 0..365; Mm.w.d: the weekday
  int32_t seconds = 0;  // local time of day of the change
  int64_t offset = 0;   // seconds east of UTC
};

// rules[0]: standard time, with the date daylight time starts; rules[1]:
// daylight time, with the date it ends.
struct TzRules {
  std::array<ChangeRule, 2> rules;
  bool wants_default_dates = false;  // a daylight name and no dates
};

constexpr int kChangeSecondsDefault = 2 * kSecondsPerHour;
constexpr uint16_t kShortAllOnes = std::numeric_limits<uint16_t>::max();

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Digits from `at` as strtoul reads them; nullopt past its range.
std::optional<uint64_t> Digits(std::string_view text, size_t* at) {
  uint64_t value = 0;
  bool overflow = false;
  for (; *at < text.size() && IsDigit(text[*at]); ++*at) {
    const auto digit = static_cast<uint64_t>(text[*at] - '0');
    overflow = overflow || value > (std::numeric_limits<uint64_t>::max() - digit) / 10;
    value = value * 10 + digit;
  }
  if (overflow) return std::nullopt;
  return value;
}

// scanf's "%hu" at `at`, which it moves past the number when there is one.
std::optional<uint16_t> ScanShort(std::string_view text, size_t* at) {
  size_t i = *at;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
  const auto value = Digits(text, &i);
  *at = i;
  if (!value) return kShortAllOnes;
  return static_cast<uint16_t>(negative ? 0 - *value : *value);
}

// scanf's "%hu%n<sep>%hu%n<sep>%hu%n": up to three numbers into `parts`,
// `at` moved past the last one read; how many were read.
int ScanParts(std::string_view text, size_t* at, char separator, std::array<uint16_t, 3>* parts) {
  size_t i = *at;
  int count = 0;
  for (; count < 3; ++count) {
    if (count > 0) {
      if (i == text.size() || text[i] != separator) break;
      ++i;
    }
    const auto part = ScanShort(text, &i);
    if (!part) break;
    (*parts)[count] = *part;
    *at = i;
  }
  return count;
}

class TzStringReader {
 public:
  explicit TzStringReader(std::string_view text) : text_(text) {}

  [[gnu::cold]] TzRules Read() {
    if (!Name() || !Offset(0)) return {};
    if (AtEnd()) {
      read_.rules[1].offset = read_.rules[0].offset;
      return read_;
    }
    if (Name()) {
      Offset(1);
      read_.wants_default_dates = AtEnd() || text_.substr(at_) == ",";
    }
    if (Change(0)) Change(1);
    return read_;
  }

 private:
  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }

  // Three letters or more, or three or more of letters, digits and signs
  // in <>; nothing taken when there are none.
  bool Name() {
    size_t end = at_;
    while (end < text_.size() && IsLetter(text_[end])) ++end;
    if (end - at_ < 3) {
      if (Peek() != '<') return false;
      end = at_ + 1;
      while (end < text_.size() && (IsLetter(text_[end]) || IsDigit(text_[end]) ||
                                    text_[end] == '+' || text_[end] == '-')) {
        ++end;
      }
      if (end == text_.size() || text_[end] != '>' || end - at_ - 1 < 3) return false;
      ++end;
    }
    at_ = end;
    return true;
  }

  // [+|-]hh[:mm[:ss]], west of UTC, turned east; each part capped. A
  // daylight offset left out is an hour past standard time.
  bool Offset(size_t which) {
    const char c = Peek();
    if (which == 0 && c != '+' && c != '-' && !IsDigit(c)) return false;
    const int64_t sign = c == '-' ? 1 : -1;
    if (c == '+' || c == '-') ++at_;
    std::array<uint16_t, 3> parts{};
    if (ScanParts(text_, &at_, ':', &parts) > 0) {
      read_.rules[which].offset =
          sign *
          (int64_t{std::min<uint16_t>(parts[0], 24)} * kSecondsPerHour +
           int64_t{std::min<uint16_t>(parts[1], 59)} * 60 + std::min<uint16_t>(parts[2], 59));
    } else if (which == 0) {
      read_.rules[0].offset = 0;
      return false;
    } else {
      read_.rules[1].offset = read_.rules[0].offset + kSecondsPerHour;
    }
    return true;
  }

  bool Date(ChangeRule* rule, size_t which) {
    const char c = Peek();
    if (c == 'J' || IsDigit(c)) {
      const bool julian = Take('J');
      rule->kind = julian ? DateKind::kJulianNoLeap : DateKind::kDayOfYear;
      if (!IsDigit(Peek())) return false;
      const auto day = Digits(text_, &at_);
      if (!day || *day > 365 || (julian && *day == 0)) return false;
      rule->day = static_cast<uint16_t>(*day);
    } else if (c == 'M') {
      rule->kind = DateKind::kMonthWeekDay;
      std::array<uint16_t, 3> parts{rule->month, rule->week, rule->day};
      size_t end = at_ + 1;
      const int count = ScanParts(text_, &end, '.', &parts);
      rule->month = parts[0];
      rule->week = parts[1];
      rule->day = parts[2];
      if (count != 3 || rule->month < 1 || rule->month > 12 || rule->week < 1 || rule->week > 5 ||
          rule->day > 6) {
        return false;
      }
      at_ = end;
    } else if (AtEnd()) {
      // The United States' dates: the second Sunday of March, the first of
      // November.
      rule->kind = DateKind::kMonthWeekDay;
      rule->month = which == 0 ? 3 : 11;
      rule->week = which == 0 ? 2 : 1;
      rule->day = 0;
    } else {
      return false;
    }
    return true;
  }

  // ,DATE[/[-]hh[:mm[:ss]]]; the time of day 02:00 when left out.
  bool Change(size_t which) {
    ChangeRule& rule = read_.rules[which];
    Take(',');
    if (!Date(&rule, which)) return false;
    const char c = Peek();
    if (c != '\0' && c != '/' && c != ',') return false;
    if (!Take('/')) {
      rule.seconds = kChangeSecondsDefault;
      return true;
    }
    if (AtEnd()) return false;
    const int sign = Take('-') ? -1 : 1;
    std::array<uint16_t, 3> parts{2, 0, 0};
    ScanParts(text_, &at_, ':', &parts);
    rule.seconds = sign * (parts[0] * kSecondsPerHour + parts[1] * 60 + parts[2]);
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  TzRules read_;
};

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

// The day of `year` of the week-th weekday of the month (the last one for
// a week past the month's), counted from 0; the month is 1 to 12.
int64_t MonthWeekDay(const ChangeRule& rule, int64_t year) {
  const bool leap = IsLeapYear(year);
  const int before = DaysBefore(rule.month, leap);
  const int length = DaysBefore(rule.month + 1, leap) - before;
  const int64_t first = DaysFromCivil(year, rule.month, 1);
  const int64_t first_weekday = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  int64_t day = rule.day - first_weekday;
  if (day < 0) day += 7;
  for (int week = 1; week < rule.week && day + 7 < length; ++week) day += 7;
  return before + day;
}

// The UTC second the change of `rule` happens in `year`. As the C library
// does, the year's start is taken as 1970's for the years before 1970.
int64_t ChangeTime(const ChangeRule& rule, int64_t year) {
  // A month out of range, which a failed date can leave, has the C library
  // read past its table of month lengths, which puts the change out of
  // reach: here it never comes.
  if (rule.kind == DateKind::kMonthWeekDay && (rule.month < 1 || rule.month > 12)) {
    return std::numeric_limits<int64_t>::max();
  }
  int64_t day = year > 1970 ? DaysFromCivil(year, 1, 1) : 0;
  switch (rule.kind) {
    case DateKind::kJulianNoLeap:
      day += rule.day - 1 + (rule.day >= 60 && IsLeapYear(year) ? 1 : 0);
      break;
    case DateKind::kDayOfYear: day += rule.day; break;
    case DateKind::kMonthWeekDay: day += MonthWeekDay(rule, year); break;
  }
  return day * kSecondsPerDay - rule.offset + rule.seconds;
}

[[gnu::cold]] int64_t OffsetUnder(const TzRules& read, int64_t utc_seconds) {
  const int64_t year = CivilFromSeconds(utc_seconds).year;
  const int64_t start = ChangeTime(read.rules[0], year);
  const int64_t end = ChangeTime(read.rules[1], year);
  // Southern zones start daylight time late in the year and end it early.
  const bool daylight = start > end ? (utc_seconds < end || utc_seconds >= start)
                                    : (utc_seconds >= start && utc_seconds < end);
  return read.rules[daylight ? 1 : 0].offset;
}

// A TZ string's own offsets put on the transitions of the default rules
// file. A wall-clock time in standard time moves by the difference of the
// string's standard offset and the file's (that of its last transition to
// standard time); one in daylight time moves by the string's daylight
// offset whole, as the C library moves it, as if the file's were 0.
struct BorrowedRules {
  int64_t standard = 0;
  int64_t daylight = 0;
  int64_t file_standard = 0;
};

[[gnu::cold]] BorrowedRules Borrow(const Zone& zone, const TzRules& read) {
  BorrowedRules borrowed{read.rules[0].offset, read.rules[1].offset, 0};
  for (size_t i = zone.transitions; i-- > 0;) {
    const uint8_t type = TypeOf(zone, i);
    if (!IsDst(zone, type)) {
      borrowed.file_standard = TypeOffset(zone, type);
      break;
    }
  }
  return borrowed;
}

// Where the default rules file is looked for, when a footer rule asks for
// it.
struct DefaultRules {
  ZoneFiles& files;
  const char* tzdir = nullptr;
};

int64_t FooterOffset(std::string_view rule, int64_t utc_seconds, const DefaultRules* defaults,
                     ZoneTime* time);

// A zone as the C library uses it: its file's table, or another's whose
// transitions are moved to a TZ string's offsets.
struct ZoneInUse {
  const Zone& zone;
  const BorrowedRules* borrowed = nullptr;
  const DefaultRules* defaults = nullptr;

  int64_t Transition(size_t i) const {
    const int64_t at = TransitionAt(zone, i);
    const uint8_t type = TypeOf(zone, i);
    if (borrowed == nullptr || IsUt(zone, type)) return at;
    // A wall-clock time, in daylight time when the one before was. Moved
    // with wrap-around, as the C library's times move, past any range.
    const int64_t shift = i > 0 && IsDst(zone, TypeOf(zone, i - 1)) && !IsStd(zone, type)
                              ? borrowed->daylight
                              : borrowed->standard - borrowed->file_standard;
    return static_cast<int64_t>(static_cast<uint64_t>(at) + static_cast<uint64_t>(shift));
  }

  int64_t Offset(size_t type) const {
    if (borrowed == nullptr) return TypeOffset(zone, type);
    return IsDst(zone, type) ? borrowed->daylight : borrowed->standard;
  }

  // Before the first transition, or with none: the first standard type (the
  // first type when all are daylight ones); UTC in a file with no types.
  int64_t OffsetBeforeTransitions() const {
    if (borrowed != nullptr) return borrowed->standard;
    for (size_t type = 0; type < zone.types; ++type) {
      if (!IsDst(zone, type)) return TypeOffset(zone, type);
    }
    return zone.types > 0 ? TypeOffset(zone, 0) : 0;
  }

  // The index of the first transition after `utc_seconds`, which lies at or
  // past the first and before the last, found the way the C library finds
  // it (a guess of two changes a year from the end, a short walk, else
  // halving), so that a table out of order gives the same.
  size_t TransitionAfter(int64_t utc_seconds) const {
    constexpr uint64_t kHalfYear = 15778476;
    const size_t count = zone.transitions;
    size_t low = 0;
    size_t high = count - 1;
    const uint64_t back =
        (static_cast<uint64_t>(Transition(count - 1)) - static_cast<uint64_t>(utc_seconds)) /
        kHalfYear;
    if (back < count) {
      size_t i = count - 1 - back;
      if (utc_seconds < Transition(i)) {
        if (i < 10 || utc_seconds >= Transition(i - 10)) {
          while (utc_seconds < Transition(i - 1)) --i;
          return i;
        }
        high = i - 10;
      } else {
        if (i + 10 >= count || utc_seconds < Transition(i + 10)) {
          while (utc_seconds >= Transition(i)) ++i;
          return i;
        }
        low = i + 10;
      }
    }
    while (low + 1 < high) {
      const size_t middle = (low + high) / 2;
      (utc_seconds < Transition(middle) ? high : low) = middle;
    }
    return high;
  }

  // The offset at `utc_seconds`; `time` holds the zone's leap seconds,
  // which a footer rule may replace.
  int64_t OffsetAt(int64_t utc_seconds, ZoneTime* time) const {
    const size_t count = zone.transitions;
    if (count == 0 || utc_seconds < Transition(0)) return OffsetBeforeTransitions();
    if (utc_seconds >= Transition(count - 1)) {
      if (zone.rule.empty()) return Offset(TypeOf(zone, count - 1));
      return FooterOffset(zone.rule, utc_seconds, defaults, time);
    }
    return Offset(TypeOf(zone, TransitionAfter(utc_seconds) - 1));
  }
};

// The leap seconds counted by `utc_seconds`, and whether it is one.
void ApplyLeaps(const Zone& zone, int64_t utc_seconds, ZoneTime* time) {
  const size_t width = zone.time_width + kTzifLeapChangeSize;
  auto leap_time = [&zone, width](size_t i) {
    return BigEndianTime(zone.block, LeapsAt(zone) + i * width, zone.time_width);
  };
  auto correction = [&zone, width](size_t i) -> int64_t {
    return static_cast<int32_t>(
        BigEndian32(zone.block, LeapsAt(zone) + i * width + zone.time_width));
  };
  size_t i = zone.leaps;
  do {
    if (i-- == 0) return;
  } while (utc_seconds < leap_time(i));
  time->leap_correction = correction(i);
  const bool inserted = i == 0 ? correction(i) > 0 : correction(i) > correction(i - 1);
  if (utc_seconds != leap_time(i) || !inserted) return;
  // Leap seconds one after another are shown as 60, 61, ...
  time->leap_hit = 1;
  for (; i > 0 && leap_time(i) == leap_time(i - 1) + 1 && correction(i) == correction(i - 1) + 1;
       --i) {
    ++time->leap_hit;
  }
}

ZoneTime TimeIn(const ZoneInUse& in_use, int64_t utc_seconds) {
  ZoneTime time;
  ApplyLeaps(in_use.zone, utc_seconds, &time);
  time.offset = in_use.OffsetAt(utc_seconds, &time);
  return time;
}

// TZ less a leading ':'; /etc/localtime when unset, "Universal" when empty.
std::string_view ZoneName(const char* tz) {
  if (tz == nullptr) return kDefaultZone;
  std::string_view name = tz;
  if (name.empty()) return kEmptyTzZone;
  if (name.front() == ':') name.remove_prefix(1);
  return name;
}

std::string FileUnder(const char* tzdir, std::string_view name) {
  const std::string_view folder =
      tzdir != nullptr && *tzdir != '\0' ? std::string_view(tzdir) : kDefaultZoneFolder;
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

std::optional<Zone> LoadZone(ZoneFiles& files, const std::string& path) {
  if (path.empty()) return std::nullopt;
  const auto bytes = files.Read(path);
  if (!bytes) return std::nullopt;
  return ReadZone(*bytes);
}

// The offset under a footer rule. One with a daylight name but no dates
// makes the C library read the default rules file in the middle of the
// conversion: when that loads, the leap seconds are that file's from then
// on, and with two types or more the dates stay unset (the first day of
// the year, at midnight local time); else the United States' dates.
[[gnu::cold]] int64_t FooterOffset(std::string_view rule, int64_t utc_seconds,
                                   const DefaultRules* defaults, ZoneTime* time) {
  TzRules read = TzStringReader(rule).Read();
  if (read.wants_default_dates && defaults != nullptr) {
    if (const auto rules_zone =
            LoadZone(defaults->files, FileUnder(defaults->tzdir, kDefaultRulesZone))) {
      *time = {};
      ApplyLeaps(*rules_zone, utc_seconds, time);
      if (rules_zone->types >= 2) {
        for (ChangeRule& change : read.rules) change = {.offset = change.offset};
      }
    }
  }
  return OffsetUnder(read, utc_seconds);
}

// TZ read as a POSIX TZ string; one with a daylight name but no dates
// borrows the default rules file's transitions when it has two types or
// more. A run seldom comes here: small code, kept apart from the rest.
[[gnu::cold]] ZoneTime TimeUnderTzString(std::string_view text, const char* tzdir,
                                         int64_t utc_seconds, ZoneFiles& files) {
  const TzRules read = TzStringReader(text).Read();
  if (read.wants_default_dates) {
    if (const auto zone = LoadZone(files, FileUnder(tzdir, kDefaultRulesZone));
        zone && zone->types >= 2) {
      const BorrowedRules borrowed = Borrow(*zone, read);
      return TimeIn(ZoneInUse{*zone, &borrowed}, utc_seconds);
    }
  }
  ZoneTime time;
  time.offset = OffsetUnder(read, utc_seconds);
  return time;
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

CivilTime LocalCivilTime(int64_t utc_seconds, const ZoneTime& zone_time) {
  CivilTime civil = CivilFromSeconds(utc_seconds + zone_time.offset - zone_time.leap_correction);
  civil.second += zone_time.leap_hit;
  return civil;
}

std::string ZoneFilePath(const ZoneSetting& setting) {
  const std::string_view name = ZoneName(setting.tz);
  if (name.empty()) return {};
  // A set-user-ID program reads only the default zone and the database.
  if (setting.secure &&
      ((name.front() == '/' && name != kDefaultZone && !name.starts_with(kDefaultZoneFolder)) ||
       name.find("../") != std::string_view::npos)) {
    return {};
  }
  if (name.front() == '/') return std::string(name);
  return FileUnder(setting.tzdir, name);
}

std::optional<Zone> ReadZone(std::string_view tzif) {
  const auto first = ReadHeader(tzif, 0);
  if (!first) return std::nullopt;
  const bool version1 = tzif[4] == '\0';
  uint64_t at = kTzifHeaderSize;
  TzifCounts counts = *first;
  if (!version1) {
    at += BlockSize(*first, 4);
    if (at > tzif.size()) return std::nullopt;
    const auto second = ReadHeader(tzif, at);
    if (!second) return std::nullopt;
    at += kTzifHeaderSize;
    counts = *second;
  }
  const size_t width = version1 ? 4 : 8;
  const uint64_t size = BlockSize(counts, width);
  if (tzif.size() - at < size) return std::nullopt;
  Zone zone{tzif.substr(at, size),
            width,
            counts.transitions,
            counts.types,
            counts.name_bytes,
            counts.leaps,
            counts.is_std,
            counts.is_ut,
            {}};
  if (!version1) {
    const std::string_view footer = tzif.substr(at + size);
    if (footer.size() < 2) return std::nullopt;
    zone.rule = FooterRule(footer);
  }
  if (!TableIsSound(zone)) return std::nullopt;
  return zone;
}

ZoneTime ZoneTimeIn(const Zone& zone, int64_t utc_seconds) {
  return TimeIn(ZoneInUse{zone}, utc_seconds);
}

ZoneTime ZoneTimeAt(const ZoneSetting& setting, int64_t utc_seconds, ZoneFiles& files) {
  if (const auto zone = LoadZone(files, ZoneFilePath(setting))) {
    const DefaultRules defaults{files, setting.tzdir};
    return TimeIn(ZoneInUse{*zone, nullptr, &defaults}, utc_seconds);
  }
  const std::string_view name = ZoneName(setting.tz);
  if (name.empty() || name == kDefaultZone) return {};  // UTC
  return TimeUnderTzString(name, setting.tzdir, utc_seconds, files);
}

}  // namespace host
