#include "mcmail/stamps.h"

#include "system/formats.h"

namespace {

struct ClockTime {
  int hour;
  int minute;
  int second;
};

// Half a second or more rounds up; the carry may reach hour 24, which is kept
// rather than wrapped so the stamp stays on the day that is ending.
ClockTime RoundToSecond(const host::LocalTime& time) {
  ClockTime rounded = {time.hour, time.minute, time.second};
  if (time.hundredths >= 50) ++rounded.second;
  if (rounded.second >= 60) {
    rounded.second = 0;
    ++rounded.minute;
  }
  if (rounded.minute >= 60) {
    rounded.minute = 0;
    ++rounded.hour;
  }
  return rounded;
}

// The last `count` decimal digits of `value`, zero-filled, so every stamp
// keeps its width whatever the clock says.
std::string LastDigits(int value, size_t count) {
  unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  std::string digits(count, '0');
  for (size_t i = count; i-- > 0; rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  return digits;
}

std::string TwoDigits(int value) { return LastDigits(value, 2); }

// Years 1900 to 2099 read as always; any other year shows its own digits
// instead of being forced into the 19xx or 20xx century.
std::string YearDigits(int year) { return LastDigits(year, 4); }

std::string_view MonthName(int month) {
  if (month < 1 || month > static_cast<int>(formats::kMonthNames.size()))
    return formats::kUnknownMonthName;
  return formats::kMonthNames[month - 1];
}

}  // namespace

std::string TimeText(const host::LocalTime& time) {
  const ClockTime rounded = RoundToSecond(time);
  return TwoDigits(rounded.hour) + ":" + TwoDigits(rounded.minute) + ":" +
         TwoDigits(rounded.second);
}

std::string DateText(const host::LocalTime& time) {
  return TwoDigits(time.month) + "-" + TwoDigits(time.day) + "-" + YearDigits(time.year);
}

std::string TimeStamp(const host::LocalTime& time) {
  return TimeText(time).substr(0, formats::kTimeStampSize);
}

std::string DateStamp(const Edition& edition, const host::LocalTime& time) {
  if (edition.date_form == DateForm::kNumeric) return DateText(time) + " ";
  return TwoDigits(time.day) + " " + std::string(MonthName(time.month)) + " " +
         YearDigits(time.year);
}
