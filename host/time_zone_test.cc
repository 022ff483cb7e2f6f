#include "host/time_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "tests/support/scratch_file.h"

namespace host {
namespace {

constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo";
// From 1901-12-13, the first second a 32-bit table reaches, past 2200.
constexpr int64_t kFirstInstant = -2147483648LL;
constexpr int64_t kLastInstant = 7258118400LL;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets TZ for the C library and puts the old value back afterwards.
class ZoneTest : public ::testing::Test {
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
    tzset();
  }
  static void UseZone(const std::string& tz) {
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

long LibraryOffset(int64_t seconds) {
  const time_t at = seconds;
  tm parts{};
  localtime_r(&at, &parts);
  return parts.tm_gmtoff;
}

// Compares `ours` (nullopt: not handled) with the C library's local time at
// the instants of a sweep and at both sides of every change of offset the
// sweep sees, found to the second. False at the first disagreement.
using Offsets = std::function<std::optional<int32_t>(int64_t)>;

::testing::AssertionResult SameAsLibrary(int64_t seconds, const Offsets& ours) {
  const auto offset = ours(seconds);
  if (!offset) return ::testing::AssertionFailure() << "not handled at " << seconds;
  const time_t at = seconds;
  tm parts{};
  localtime_r(&at, &parts);
  const CivilTime civil = CivilFromSeconds(seconds + *offset);
  if (*offset != parts.tm_gmtoff || civil.year != parts.tm_year + 1900 ||
      civil.month != parts.tm_mon + 1 || civil.day != parts.tm_mday ||
      civil.hour != parts.tm_hour || civil.minute != parts.tm_min || civil.second != parts.tm_sec) {
    return ::testing::AssertionFailure()
           << "at " << seconds << ": offset " << *offset << ", the C library's " << parts.tm_gmtoff;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AgreesEverywhere(const Offsets& ours, int64_t step) {
  int64_t before = kFirstInstant;
  long offset_before = LibraryOffset(before);
  for (int64_t at = kFirstInstant; at <= kLastInstant; at += step) {
    if (auto same = SameAsLibrary(at, ours); !same) return same;
    const long offset = LibraryOffset(at);
    if (offset != offset_before) {
      int64_t low = before;  // the change lies in (low, high]
      int64_t high = at;
      while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (LibraryOffset(middle) == offset_before ? low : high) = middle;
      }
      if (auto same = SameAsLibrary(low, ours); !same) return same;
      if (auto same = SameAsLibrary(high, ours); !same) return same;
    }
    before = at;
    offset_before = offset;
  }
  return ::testing::AssertionSuccess();
}

TEST(ZoneFilePathTest, NamesTheFileTheLibraryReads) {
  struct Case {
    const char* tz;
    const char* tzdir;
    const char* path;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/etc/localtime"},
      {nullptr, "/zones", "/etc/localtime"},
      {"Europe/Berlin", nullptr, "/usr/share/zoneinfo/Europe/Berlin"},
      {":Europe/Berlin", nullptr, "/usr/share/zoneinfo/Europe/Berlin"},
      {"Europe/Berlin", "/zones", "/zones/Europe/Berlin"},
      {"Europe/Berlin", "", "/usr/share/zoneinfo/Europe/Berlin"},
      {":/tmp/zone", nullptr, "/tmp/zone"},
      {"/tmp/zone", "/zones", "/tmp/zone"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", nullptr, "/usr/share/zoneinfo/CET-1CEST,M3.5.0,M10.5.0/3"},
      // The C library's own cases: UTC, and a name kept inside the folder.
      {"", nullptr, ""},
      {":", nullptr, ""},
      {"../etc/zone", nullptr, ""},
      {"Europe/../../etc/zone", nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneFilePath(c.tz, c.tzdir), c.path) << (c.tz ? c.tz : "(unset)");
  }
}

TEST(CivilFromSecondsTest, BreaksDownAsTheLibraryDoes) {
  for (int64_t at = kFirstInstant; at <= kLastInstant; at += 86400 * 7 + 3599) {
    const time_t seconds = at;
    tm parts{};
    gmtime_r(&seconds, &parts);
    const CivilTime civil = CivilFromSeconds(at);
    ASSERT_EQ(civil.year, parts.tm_year + 1900) << at;
    ASSERT_EQ(civil.month, parts.tm_mon + 1) << at;
    ASSERT_EQ(civil.day, parts.tm_mday) << at;
    ASSERT_EQ(civil.hour * 3600 + civil.minute * 60 + civil.second,
              parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec)
        << at;
  }
}

// Rules as TZ gives them (no file by these names): each kind of date, times
// of day past 24 h and before midnight, southern zones, no daylight time.
TEST_F(ZoneTest, RulesGiveTheLibrarysOffsets) {
  const char* rules[] = {
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "EST5EDT4,M3.2.0/2:30,M11.1.0",
      "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "AEST-10AEDT,M10.1.0,M4.1.0/3",
      "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
      "XXX3YYY,J60/1,J300/23:59:59",
      "XXX-3YYY,59,365/25",
      "ZZZ+4:30:15WWW+3,M2.5.6,M12.5.6/167",
      "<+0330>-3:30",
      "JJJ-9",
  };
  for (const char* rule : rules) {
    UseZone(rule);
    EXPECT_TRUE(
        AgreesEverywhere([rule](int64_t at) { return RuleOffset(rule, at); }, 86400 * 3 + 3607))
        << rule;
  }
}

TEST(RuleOffsetTest, LeavesWhatItDoesNotHandleToTheLibrary) {
  const char* rules[] = {
      "",
      "CET",
      "CET-1CEST",
      "CET-1CEST,",
      "CET-1CEST,M3.5.0",
      "CE-1",
      "CET-25",
      "CET-1:60",
      "CET-1CEST,M13.5.0,M10.5.0",
      "CET-1CEST,M3.6.0,M10.5.0",
      "CET-1CEST,M3.5.7,M10.5.0",
      "CET-1CEST,J0,J10",
      "CET-1CEST,366,10",
      "CET-1CEST,M3.5.0/168,M10.5.0",
      "CET-1CEST,M3.5.0,M10.5.0 ",
      "<CE>-1",
      "<CET-1",
  };
  for (const char* rule : rules) {
    EXPECT_EQ(RuleOffset(rule, 0), std::nullopt) << rule;
  }
}

// The zone files of the database under `area` (a folder of it, or "" for
// the zones at its top).
std::vector<std::string> ZoneFiles(const std::string& area) {
  std::vector<std::string> files;
  std::error_code error;
  const std::filesystem::path folder(kZoneFolder);
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto relative = it->path().lexically_relative(folder);
    const bool in_area = area.empty() ? !relative.has_parent_path() : *relative.begin() == area;
    if (!in_area && it->is_directory()) it.disable_recursion_pending();
    if (in_area && it->is_regular_file() && ReadWhole(it->path()).starts_with("TZif")) {
      files.push_back(it->path());
    }
  }
  return files;
}

// One test for each area, so that the areas run side by side. posix/
// repeats the database; right/ counts leap seconds, left to the library.
class ZoneAreaTest : public ZoneTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZoneAreaTest, EveryZoneFileGivesTheLibrarysLocalTime) {
  const std::vector<std::string> files = ZoneFiles(GetParam());
  if (files.empty()) GTEST_SKIP() << "no zone files in " << kZoneFolder << "/" << GetParam();
  for (const std::string& file : files) {
    const std::string tzif = ReadWhole(file);
    const auto zone = ReadZone(tzif);
    ASSERT_TRUE(zone.has_value()) << file;
    UseZone(file);
    ASSERT_TRUE(
        AgreesEverywhere([&zone](int64_t at) { return OffsetAt(*zone, at); }, 86400 * 29 + 3607))
        << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Database, ZoneAreaTest,
                         ::testing::Values("", "Africa", "America", "Antarctica", "Arctic", "Asia",
                                           "Atlantic", "Australia", "Brazil", "Canada", "Chile",
                                           "Etc", "Europe", "Indian", "Mexico", "Pacific", "US"),
                         [](const auto& info) {
                           return std::string(*info.param == '\0' ? "Top" : info.param);
                         });

TEST_F(ZoneTest, AFileOfVersionOneEndsWithItsTable) {
  const std::string berlin = ReadWhole(std::string(kZoneFolder) + "/Europe/Berlin");
  if (berlin.empty()) GTEST_SKIP() << "no Europe/Berlin";
  // The first header and block alone, marked version 1.
  auto count = [&berlin](size_t at) {
    return size_t{static_cast<uint8_t>(berlin[at])} << 24U |
           size_t{static_cast<uint8_t>(berlin[at + 1])} << 16U |
           size_t{static_cast<uint8_t>(berlin[at + 2])} << 8U |
           static_cast<uint8_t>(berlin[at + 3]);
  };
  const size_t block =
      count(20) + count(24) + count(28) * 8 + count(32) * 5 + count(36) * 6 + count(40);
  std::string version1 = berlin.substr(0, 44 + block);
  version1[4] = '\0';
  const test_support::ScratchFile file(version1);
  UseZone(file.path());
  EXPECT_TRUE(AgreesEverywhere([&version1](int64_t at) { return ZoneOffset(version1, at); },
                               86400 * 5 + 3607));
}

TEST(ZoneOffsetTest, RefusesWhatIsNotAWholeSoundFile) {
  const std::string berlin = ReadWhole(std::string(kZoneFolder) + "/Europe/Berlin");
  if (berlin.empty()) GTEST_SKIP() << "no Europe/Berlin";
  ASSERT_NE(ZoneOffset(berlin, 0), std::nullopt);
  for (size_t size = 0; size < berlin.size(); ++size) {
    ASSERT_EQ(ZoneOffset(berlin.substr(0, size), 0), std::nullopt) << size;
  }
  std::string magic = berlin;
  magic[0] = 't';
  EXPECT_EQ(ZoneOffset(magic, 0), std::nullopt);
  EXPECT_EQ(ZoneOffset(berlin + "x", 0), std::nullopt);
  const std::string leaps = ReadWhole(std::string(kZoneFolder) + "/right/Europe/Berlin");
  if (!leaps.empty()) {
    EXPECT_EQ(ZoneOffset(leaps, 0), std::nullopt);
  }
}

time_t RealTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// The clock itself, through the zone file and through the C library.
TEST_F(ZoneTest, ReadLocalTimeMatchesTheLibrary) {
  for (const char* tz : {"Europe/Berlin", "America/Sao_Paulo", "XXX3YYY,J60/1,J300"}) {
    UseZone(tz);
    for (int attempt = 0; attempt < 3; ++attempt) {
      // The clock the program reads; time() may run on a coarser one that
      // is still in the second before.
      const time_t before = RealTimeSeconds();
      const LocalTime local = ReadLocalTime();
      if (RealTimeSeconds() != before) continue;  // a second turned over
      tm parts{};
      localtime_r(&before, &parts);
      EXPECT_EQ(local.year, parts.tm_year + 1900) << tz;
      EXPECT_EQ(local.month, parts.tm_mon + 1) << tz;
      EXPECT_EQ(local.day, parts.tm_mday) << tz;
      EXPECT_EQ(local.hour, parts.tm_hour) << tz;
      EXPECT_EQ(local.minute, parts.tm_min) << tz;
      EXPECT_EQ(local.second, parts.tm_sec) << tz;
      break;
    }
  }
}

}  // namespace
}  // namespace host
