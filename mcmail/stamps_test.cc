/*
 * Runs the two stamp writers over a text of '#' bytes and compares what they wrote with tables of
 * expected stamps. TimeStamp and DateStamp each hand their writer to PutInto, which builds the
 * text, checks the bytes around the stamp and returns the stamp alone. Date cases go through both
 * editions, so one row pins both forms of the same day.
 */
#include "mcmail/stamps.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "system/formats.h"

namespace {

// The date is fixed, so the cases differ in the clock alone.
host::LocalTime Clock(int hour, int minute, int second, int hundredths) {
  host::LocalTime time;
  time.year = 1996;
  time.month = 3;
  time.day = 3;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.hundredths = hundredths;
  return time;
}

host::LocalTime Date(int year, int month, int day) {
  host::LocalTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  return time;
}

// A stamp put into the middle of a record-like text: what it wrote, after
// checking that the bytes on either side are as they were.
constexpr size_t kBefore = 3;
constexpr size_t kAfter = 4;

// A writer that inserted instead of overwriting would change the size; one that started early or
// ran long would spoil a '#' margin. For a five-byte time the text has 12 bytes, and the stamp
// must fill 3 to 7.
std::string PutInto(size_t size, const std::function<void(std::string&, size_t)>& put) {
  std::string text(kBefore + size + kAfter, '#');
  put(text, kBefore);
  EXPECT_EQ(text.size(), kBefore + size + kAfter);
  EXPECT_EQ(text.substr(0, kBefore), std::string(kBefore, '#'));
  EXPECT_EQ(text.substr(kBefore + size), std::string(kAfter, '#'));
  return text.substr(kBefore, size);
}

std::string TimeStamp(const host::LocalTime& time) {
  return PutInto(formats::kTimeStampSize,
                 [&](std::string& text, size_t at) { PutTimeStamp(text, at, time); });
}

std::string DateStamp(const Edition& edition, const host::LocalTime& time) {
  return PutInto(formats::kDateStampSize,
                 [&](std::string& text, size_t at) { PutDateStamp(text, at, edition, time); });
}

struct TimeCase {
  host::LocalTime clock;
  std::string stamp;
};

// The minute is that of the time rounded to the nearest second: half a
// second or more carries into the minute, the hour, and at the end of the
// day into hour 24.
TEST(TimeStampTest, IsHoursAndMinutesOfTheTimeRoundedToTheSecond) {
  // 08:07:06.50 rounds up to second 7 and keeps its minute, while 14:05:59.50 becomes second 60
  // and carries to 14:06.
  const std::vector<TimeCase> cases = {
      {Clock(9, 3, 0, 0), "09:03"},     {Clock(8, 7, 6, 50), "08:07"},
      {Clock(14, 5, 59, 49), "14:05"},  {Clock(14, 5, 59, 50), "14:06"},
      {Clock(9, 59, 59, 50), "10:00"},  {Clock(23, 59, 59, 49), "23:59"},
      {Clock(23, 59, 59, 50), "24:00"}, {Clock(23, 59, 59, 99), "24:00"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(TimeStamp(c.clock), c.stamp);
  }
}

struct DateCase {
  host::LocalTime date;
  std::string base;
  std::string german;
};

void ExpectDateStamps(const std::vector<DateCase>& cases) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(DateStamp(kBaseEdition, c.date), c.base);
    EXPECT_EQ(DateStamp(kGermanEdition, c.date), c.german);
  }
}

// The base form ends in a space, which brings its ten characters to the eleven of the German form.
// The German edition is expected to use English month names too, as in "Dec" and "May".
TEST(DateStampTest, EachEditionsForm) {
  const std::vector<DateCase> cases = {
      {Date(1996, 3, 3), "03-03-1996 ", "03 Mar 1996"},
      {Date(1999, 12, 31), "12-31-1999 ", "31 Dec 1999"},
      {Date(2000, 1, 1), "01-01-2000 ", "01 Jan 2000"},
      {Date(2001, 5, 15), "05-15-2001 ", "15 May 2001"},
      {Date(2026, 10, 9), "10-09-2026 ", "09 Oct 2026"},
  };
  ExpectDateStamps(cases);
}

// The year takes four digits whatever its size: 850 is padded to 0850, and 12345 keeps its last
// four, 2345.
TEST(DateStampTest, YearsOutsideTheTwoCenturiesKeepTheirOwnDigits) {
  const std::vector<DateCase> cases = {
      {Date(1900, 1, 2), "01-02-1900 ", "02 Jan 1900"},
      {Date(2099, 12, 31), "12-31-2099 ", "31 Dec 2099"},
      {Date(2100, 1, 1), "01-01-2100 ", "01 Jan 2100"},
      {Date(1899, 6, 30), "06-30-1899 ", "30 Jun 1899"},
      {Date(2250, 7, 4), "07-04-2250 ", "04 Jul 2250"},
      {Date(850, 2, 28), "02-28-0850 ", "28 Feb 0850"},
      {Date(12345, 8, 1), "08-01-2345 ", "01 Aug 2345"},
  };
  ExpectDateStamps(cases);
}

TEST(DateStampTest, MonthOutsideTheTableStillGivesElevenBytes) {
  EXPECT_EQ(DateStamp(kGermanEdition, Date(2001, 13, 1)), "01 ??? 2001");
  EXPECT_EQ(DateStamp(kGermanEdition, Date(2001, 0, 1)), "01 ??? 2001");
}

}  // namespace
