#include "mcmail/stamps.h"

#include <algorithm>
#include <span>
#include <string_view>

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

// Writes a stamp's pieces one after another over the stamp's bytes.
struct StampWriter {
  std::span<char> bytes;
  size_t at = 0;

  // The last `count` decimal digits of `value`, zero-filled, so every stamp
  // keeps its width whatever the clock says.
  void Digits(int value, size_t count) {
    unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    const std::span<char> digits = bytes.subspan(at, count);
    for (size_t i = count; i-- > 0; rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    at += count;
  }

  void Byte(char byte) { bytes[at++] = byte; }

  void Text(std::string_view text) {
    for (const char byte : text) Byte(byte);
  }
};

// Years 1900 to 2099 read as always; any other year shows its own digits
// instead of being forced into the 19xx or 20xx century.
constexpr size_t kYearDigits = 4;

constexpr size_t kMonthNameSize = 3;
static_assert(std::ranges::all_of(formats::kMonthNames,
                                  [](std::string_view name) {
                                    return name.size() == kMonthNameSize;
                                  }) &&
                  formats::kUnknownMonthName.size() == kMonthNameSize,
              "the German date stamp keeps its width whatever the month");

std::string_view MonthName(int month) {
  if (month < 1 || month > static_cast<int>(formats::kMonthNames.size()))
    return formats::kUnknownMonthName;
  return formats::kMonthNames[month - 1];
}

// hh:mm of the time rounded to the second.
void WriteClock(StampWriter& out, const host::LocalTime& time) {
  const ClockTime rounded = RoundToSecond(time);
  out.Digits(rounded.hour, 2);
  out.Byte(':');
  out.Digits(rounded.minute, 2);
}

// mm-dd-yyyy.
void WriteNumericDate(StampWriter& out, const host::LocalTime& time) {
  out.Digits(time.month, 2);
  out.Byte('-');
  out.Digits(time.day, 2);
  out.Byte('-');
  out.Digits(time.year, kYearDigits);
}

}  // namespace

void PutTimeStamp(std::string& text, size_t at, const host::LocalTime& time) {
  StampWriter out{std::span<char>(text).subspan(at, formats::kTimeStampSize)};
  WriteClock(out, time);
}

void PutDateStamp(std::string& text, size_t at, const Edition& edition,
                  const host::LocalTime& time) {
  StampWriter out{std::span<char>(text).subspan(at, formats::kDateStampSize)};
  if (edition.date_form == DateForm::kNumeric) {
    WriteNumericDate(out, time);
    out.Byte(' ');
    return;
  }
  out.Digits(time.day, 2);
  out.Byte(' ');
  out.Text(MonthName(time.month));
  out.Byte(' ');
  out.Digits(time.year, kYearDigits);
}
