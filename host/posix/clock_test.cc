#include "host/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace host {
namespace {

// The wall time a zone `offset_seconds` east of UTC shows at `utc_seconds`,
// worked out with the calendar alone.
LocalTime WallTime(int64_t utc_seconds, int64_t offset_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{utc_seconds + offset_seconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  LocalTime wall;
  wall.year = static_cast<int>(date.year());
  wall.month = static_cast<int>(static_cast<unsigned>(date.month()));
  wall.day = static_cast<int>(static_cast<unsigned>(date.day()));
  wall.hour = static_cast<int>(time.hours().count());
  wall.minute = static_cast<int>(time.minutes().count());
  wall.second = static_cast<int>(time.seconds().count());
  return wall;
}

// Sets TZ for a case and puts the old value back, with the zone loaded
// again, afterwards.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    LoadTimeZone();
  }

 private:
  std::optional<std::string> saved_;
};

// The clock as the programs read it, once the zone is loaded at start: TZ
// strings, zone files by name (with and without the leading ':'); and what
// loads no zone, which is UTC and is said: a name that is neither a zone
// file nor a rule, a FIFO (read without waiting for a writer), a file of
// other bytes, a folder.
TEST_F(LocalTimeTest, ShowsTheWallTimeOfTheZoneTzNames) {
  char scratch[] = "/tmp/callink-zone-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string folder = scratch;
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  { std::ofstream(folder + "/text") << "no zone\n"; }
  struct Case {
    std::string tz;
    const char* zone_file;  // needed from the time zone database, or null
    int offset_seconds;
    bool loaded;
  };
  const Case cases[] = {
      {"UTC0", nullptr, 0, true},
      {"XST5", nullptr, -5 * 3600, true},
      {"ABC-5:30", nullptr, 5 * 3600 + 30 * 60, true},
      {"Asia/Kolkata", "Asia/Kolkata", 5 * 3600 + 30 * 60, true},
      // Daylight saving in its table until 2019, none since.
      {":America/Sao_Paulo", "America/Sao_Paulo", -3 * 3600, true},
      {"Foo/Bar", nullptr, 0, false},
      {folder + "/fifo", nullptr, 0, false},
      {":" + folder + "/text", nullptr, 0, false},
      {folder, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    if (c.zone_file != nullptr &&
        !std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone_file)) {
      ADD_FAILURE() << "no zone file " << c.zone_file << " (package tzdata)";
      continue;
    }
    setenv("TZ", c.tz.c_str(), 1);
    const ZoneLoad zone = LoadTimeZone();
    EXPECT_EQ(zone.loaded, c.loaded) << zone.reason;
    if (!c.loaded) {
      EXPECT_EQ(zone.source, "TZ=" + c.tz);
      EXPECT_FALSE(zone.reason.empty());
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      timespec before{};
      timespec after{};
      clock_gettime(CLOCK_REALTIME, &before);
      const LocalTime local = ReadLocalTime();
      clock_gettime(CLOCK_REALTIME, &after);
      if (after.tv_sec != before.tv_sec) continue;  // a second turned over
      const LocalTime wall = WallTime(before.tv_sec, c.offset_seconds);
      EXPECT_EQ(local.year, wall.year);
      EXPECT_EQ(local.month, wall.month);
      EXPECT_EQ(local.day, wall.day);
      EXPECT_EQ(local.hour, wall.hour);
      EXPECT_EQ(local.minute, wall.minute);
      EXPECT_EQ(local.second, wall.second);
      EXPECT_GE(local.hundredths, before.tv_nsec / 10000000);
      EXPECT_LE(local.hundredths, after.tv_nsec / 10000000);
      break;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace host
