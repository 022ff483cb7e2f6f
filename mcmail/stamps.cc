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

// Appends the last `count` decimal digits of `value`, zero-filled, so every
// stamp keeps its width whatever the clock says.
void AppendLastDigits(std::string& text, int value, size_t count) {
  unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const size_t end = text.size() + count;
  text.append(count, '0');
  for (size_t i = end; count-- > 0; rest /= 10) text[--i] = static_cast<char>('0' + rest % 10);
}

void AppendTwoDigits(std::string& text, int value) { AppendLastDigits(text, value, 2); }

// Years 1900 to 2099 read as always; any other year shows its own digits
// instead of being forced into the 19xx or 20xx century.
void AppendYearDigits(std::string& text, int year) { AppendLastDigits(text, year, 4); }

std::string_view MonthName(int month) {
  if (month < 1 || month > static_cast<int>(formats::kMonthNames.size()))
    return formats::kUnknownMonthName;
  return formats::kMonthNames[month - 1];
}

// "hh:mm" or "hh:mm:ss" of the rounded time.
std::string ClockText(const host::LocalTime& time, bool with_seconds) {
  const ClockTime rounded = RoundToSecond(time);
  std::string text;
  AppendTwoDigits(text, rounded.hour);
  text += ':';
  AppendTwoDigits(text, rounded.minute);
  if (with_seconds) {
    text += ':';
    AppendTwoDigits(text, rounded.second);
  }
  return text;
}

}  // namespace

std::string TimeText(const host::LocalTime& time) { return ClockText(time, true); }

std::string DateText(const host::LocalTime& time) {
  std::string text;
  AppendTwoDigits(text, time.month);
  text += '-';
  AppendTwoDigits(text, time.day);
  text += '-';
  AppendYearDigits(text, time.year);
  return text;
}

std::string TimeStamp(const host::LocalTime& time) { return ClockText(time, false); }

std::string DateStamp(const Edition& edition, const host::LocalTime& time) {
  if (edition.date_form == DateForm::kNumeric) {
    std::string stamp = DateText(time);
    stamp += ' ';
    return stamp;
  }
  std::string stamp;
  AppendTwoDigits(stamp, time.day);
  stamp += ' ';
  stamp += MonthName(time.month);
  stamp += ' ';
  AppendYearDigits(stamp, time.year);
  return stamp;
}
