#include "host/time_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "tests/support/scratch_file.h"

namespace host {
namespace {

using namespace std::string_literals;

constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo";
// From 1901-12-13, the first second a 32-bit table reaches, past 2200.
constexpr int64_t kFirstInstant = -2147483648LL;
constexpr int64_t kLastInstant = 7258118400LL;

std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;  // read fails
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ZoneBytes(std::string_view name) {
  return ReadWhole(std::string(kZoneFolder) + "/" + std::string(name)).value_or("");
}

// The zone files as the program reads them, each read from disk once.
class CachedZoneFiles final : public ZoneFiles {
 public:
  std::optional<std::string_view> Read(const std::string& path) override {
    auto found = files_.find(path);
    if (found == files_.end()) found = files_.emplace(path, ReadWhole(path)).first;
    if (!found->second) return std::nullopt;
    return *found->second;
  }

 private:
  std::map<std::string, std::optional<std::string>> files_;
};

// Sets TZ and TZDIR for the C library and puts the old values back
// afterwards; holds a folder of the test's own for zone files.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& [name, value] : saved_) {
      if (const char* set = getenv(name)) value = set;
    }
    char pattern[] = "/tmp/callink_zones_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name, value ? value->c_str() : nullptr);
    tzset();
    std::filesystem::remove_all(folder_);
  }

  // TZ and TZDIR for the C library and for ours (null: unset).
  static ZoneSetting Use(const char* tz, const char* tzdir = nullptr) {
    // The C library reads the zone again only for a TZ other than the last,
    // and after TZ strings without dates keeps state a fresh program does
    // not have; a zone file read in between puts it back as it starts.
    Set("TZ", "/usr/share/zoneinfo/Etc/UTC");
    Set("TZDIR", nullptr);
    tzset();
    Set("TZ", tz);
    Set("TZDIR", tzdir);
    tzset();
    return {tz, tzdir, false};
  }

  void MakeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }

  std::string folder_;
  CachedZoneFiles files_;

 private:
  static void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  std::array<std::pair<const char*, std::optional<std::string>>, 2> saved_{
      {{"TZ", std::nullopt}, {"TZDIR", std::nullopt}}};
};

long LibraryOffset(int64_t seconds) {
  const time_t at = seconds;
  tm parts{};
  localtime_r(&at, &parts);
  return parts.tm_gmtoff;
}

// Compares `ours` with the C library's local time at the instants of a
// sweep and at both sides of every change of offset the sweep sees, found
// to the second. False at the first disagreement.
using Times = std::function<ZoneTime(int64_t)>;

::testing::AssertionResult SameAsLibrary(int64_t seconds, const Times& ours) {
  const ZoneTime zone_time = ours(seconds);
  const time_t at = seconds;
  tm parts{};
  localtime_r(&at, &parts);
  const CivilTime civil = LocalCivilTime(seconds, zone_time);
  if (zone_time.offset != parts.tm_gmtoff || civil.year != parts.tm_year + 1900 ||
      civil.month != parts.tm_mon + 1 || civil.day != parts.tm_mday ||
      civil.hour != parts.tm_hour || civil.minute != parts.tm_min || civil.second != parts.tm_sec) {
    return ::testing::AssertionFailure()
           << "at " << seconds << ": offset " << zone_time.offset << ", second " << civil.second
           << "; the C library's " << parts.tm_gmtoff << ", " << parts.tm_sec;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AgreesEverywhere(const Times& ours, int64_t step) {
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
    bool secure;
    const char* path;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, "/etc/localtime"},
      {nullptr, "/zones", false, "/etc/localtime"},
      {"Europe/Berlin", nullptr, false, "/usr/share/zoneinfo/Europe/Berlin"},
      {":Europe/Berlin", nullptr, false, "/usr/share/zoneinfo/Europe/Berlin"},
      {"Europe/Berlin", "/zones", false, "/zones/Europe/Berlin"},
      {"Europe/Berlin", "", false, "/usr/share/zoneinfo/Europe/Berlin"},
      {":/tmp/zone", nullptr, false, "/tmp/zone"},
      {"/tmp/zone", "/zones", false, "/tmp/zone"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", nullptr, false,
       "/usr/share/zoneinfo/CET-1CEST,M3.5.0,M10.5.0/3"},
      {"", nullptr, false, "/usr/share/zoneinfo/Universal"},
      {"", "/zones", false, "/zones/Universal"},
      {":", nullptr, false, ""},
      {"../etc/zone", nullptr, false, "/usr/share/zoneinfo/../etc/zone"},
      // A set-user-ID program keeps to the default zone and the database.
      {nullptr, nullptr, true, "/etc/localtime"},
      {"/etc/localtime", nullptr, true, "/etc/localtime"},
      {"/usr/share/zoneinfo/Europe/Berlin", nullptr, true, "/usr/share/zoneinfo/Europe/Berlin"},
      {"Europe/Berlin", nullptr, true, "/usr/share/zoneinfo/Europe/Berlin"},
      {"/tmp/zone", nullptr, true, ""},
      {"../etc/zone", nullptr, true, ""},
      {"/usr/share/zoneinfo/../../../etc/zone", nullptr, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneFilePath({c.tz, c.tzdir, c.secure}), c.path)
        << (c.tz ? c.tz : "(unset)") << (c.secure ? " secure" : "");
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

// TZ as the C library takes it when it names no zone file: a POSIX TZ
// string, read as far as it goes, with whatever was read by then in effect.
TEST_F(ZoneTest, TzStringsGiveTheLibrarysLocalTime) {
  const char* strings[] = {
      // Each kind of date, times of day past 24 h and before midnight,
      // southern zones, no daylight time.
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "XST5XDT4,M3.2.0/2:30,M11.1.0",
      "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "AEST-10AEDT,M10.1.0,M4.1.0/3",
      "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
      "XXX3YYY,J60/1,J300/23:59:59",
      "XXX-3YYY,59,365/25",
      "ZZZ+4:30:15WWW+3,M2.5.6,M12.5.6/167",
      "<+0330>-3:30",
      "JJJ-9",
      // Numbers as scanf reads them: blanks, signs, 16 bits, caps.
      "XST+ 5XDT,M 3.+2. 0,M11.1.0/+3",
      "XST5:-30",
      "XST99XDT-25:99:99",
      "XST65541XDT,M3.2.0/1:99:99,M11.1.0/-170",
      "XST5XDT,M3.2.0/,M11.1.0",
      // A date cut short or out of range: the one before it stays, the
      // rest is the C library's leftovers or the United States' dates.
      "CET-1CEST,M3.5.0",
      "CET-1CEST,M3.5.0,",
      "CET-1CEST,M3.5.0,M10.5.0 junk",
      "CET-1CEST,M3.6.0,M10.5.0",
      "CET-1CEST,M3.5.7,M10.5.0",
      "CET-1CEST,M3.0.0,M10.5.0",
      "CET-1CEST,M3.5,M10.5.0",
      "CET-1CEST,M3.5.0/,M10.5.0",
      "CET-1CEST,M3.5.0x,M10.5.0",
      "CET-1CEST,J0,J10",
      "CET-1CEST,Jx,J10",
      "CET-1CEST,366,10",
      "CET-1CEST,M3.5.0,J366",
      // Names and offsets that do not read.
      "Foo/Bar",
      "XST5x",
      "XST5/foo",
      "XST5<XD>,M3.2.0,M11.1.0",
      "<XST5",
      "XS5",
      " XST5",
      "XST 5",
      "XST+",
      "/nonexistent/zone",
      "/etc/localtime",
      ":",
  };
  for (const char* tz : strings) {
    const ZoneSetting setting = Use(tz);
    EXPECT_TRUE(AgreesEverywhere([&](int64_t at) { return ZoneTimeAt(setting, at, files_); },
                                 86400 * 3 + 3607))
        << tz;
  }
}

// A daylight name without dates takes the transitions of TZDIR's
// posixrules, moved to the string's offsets; without that file, the
// United States' dates.
TEST_F(ZoneTest, TzStringsWithoutDatesBorrowThePosixrulesFile) {
  MakeFile("posixrules", ZoneBytes("Europe/Berlin"));
  const std::string berlin_rules = folder_;
  const std::string utc_rules = folder_ + "/utc";
  std::filesystem::create_directory(utc_rules);
  std::ofstream(utc_rules + "/posixrules", std::ios::binary) << ZoneBytes("Etc/UTC");
  const std::string leap_rules = folder_ + "/leaps";
  std::filesystem::create_directory(leap_rules);
  std::ofstream(leap_rules + "/posixrules", std::ios::binary)
      << ZoneBytes("right/America/New_York");
  const char* tzdirs[] = {nullptr, berlin_rules.c_str(), utc_rules.c_str(), leap_rules.c_str(),
                          "/nonexistent"};
  const char* strings[] = {"XST5XDT", "XST-1XDT", "XST-1XDT,", "XST3XDT-", "XST5XDT3:30"};
  for (const char* tzdir : tzdirs) {
    for (const char* tz : strings) {
      const ZoneSetting setting = Use(tz, tzdir);
      EXPECT_TRUE(AgreesEverywhere([&](int64_t at) { return ZoneTimeAt(setting, at, files_); },
                                   86400 * 5 + 3607))
          << tz << " under " << (tzdir ? tzdir : "the database");
    }
  }
}

// TZ unset or empty, a name that climbs out of the folder, a file cut
// short in its footer, empty, or a folder.
TEST_F(ZoneTest, OddNamesAndFilesGiveTheLibrarysLocalTime) {
  const std::string berlin = ZoneBytes("Europe/Berlin");
  MakeFile("Universal", berlin);
  MakeFile("cut", berlin.substr(0, berlin.size() - 1));
  MakeFile("empty", "");
  const std::string cut = folder_ + "/cut";
  const std::string empty = folder_ + "/empty";
  struct Case {
    const char* tz;
    const char* tzdir;
  };
  const Case cases[] = {
      {nullptr, nullptr},  // /etc/localtime
      {"", nullptr},
      {"", folder_.c_str()},  // an empty TZ is TZDIR's "Universal"
      {"../zoneinfo/Europe/Berlin", nullptr},
      {cut.c_str(), nullptr},
      {empty.c_str(), nullptr},
      {folder_.c_str(), nullptr},  // a folder
      {"Universal", "/nonexistent"},
  };
  for (const Case& c : cases) {
    const ZoneSetting setting = Use(c.tz, c.tzdir);
    EXPECT_TRUE(AgreesEverywhere([&](int64_t at) { return ZoneTimeAt(setting, at, files_); },
                                 86400 * 7 + 3607))
        << (c.tz ? c.tz : "(unset)");
  }
}

// The zone files of the database under `area` (a folder of it, or "" for
// the zones at its top).
std::vector<std::string> DatabaseFiles(const std::string& area) {
  std::vector<std::string> files;
  std::error_code error;
  const std::filesystem::path top(kZoneFolder);
  const std::filesystem::path folder = area.empty() ? top : top / area;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (area.empty() && it->is_directory()) it.disable_recursion_pending();
    if (it->is_regular_file() && ReadWhole(it->path()).value_or("").starts_with("TZif")) {
      files.push_back(it->path());
    }
  }
  return files;
}

// One test for each area, so that the areas run side by side. posix/
// repeats the database; right/ repeats it counting leap seconds.
class ZoneAreaTest : public ZoneTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZoneAreaTest, EveryZoneFileGivesTheLibrarysLocalTime) {
  const std::vector<std::string> files = DatabaseFiles(GetParam());
  if (files.empty()) GTEST_SKIP() << "no zone files in " << kZoneFolder << "/" << GetParam();
  for (const std::string& file : files) {
    const std::string tzif = ReadWhole(file).value_or("");
    const auto zone = ReadZone(tzif);
    ASSERT_TRUE(zone.has_value()) << file;
    Use(file.c_str());
    ASSERT_TRUE(
        AgreesEverywhere([&zone](int64_t at) { return ZoneTimeIn(*zone, at); }, 86400 * 29 + 3607))
        << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Database, ZoneAreaTest,
                         ::testing::Values("", "Africa", "America", "Antarctica", "Arctic", "Asia",
                                           "Atlantic", "Australia", "Brazil", "Canada", "Chile",
                                           "Etc", "Europe", "Indian", "Mexico", "Pacific", "US",
                                           "right/Europe", "right/America"),
                         [](const auto& info) {
                           std::string name = *info.param == '\0' ? "Top" : info.param;
                           if (name.starts_with("right/")) name = "Right" + name.substr(6);
                           return name;
                         });

// The seconds around every leap second of the database's leap-second
// zones, where the C library shows second 60.
TEST_F(ZoneTest, LeapSecondsAreCountedAsTheLibraryCountsThem) {
  for (const char* tz : {"right/UTC", "right/Europe/Berlin", "right/America/Sao_Paulo"}) {
    if (ZoneBytes(tz).empty()) GTEST_SKIP() << "no " << tz;
    const ZoneSetting setting = Use(tz);
    for (int64_t year = 1972; year <= 2030; ++year) {
      for (const int64_t month : {7, 13}) {
        // Midnight UTC starting July, and starting the next year; a leap
        // second there is 23:59:60, counted past the leap seconds before.
        tm first_day{};
        first_day.tm_year = static_cast<int>(year - 1900);
        first_day.tm_mon = static_cast<int>(month - 1);
        first_day.tm_mday = 1;
        const int64_t midnight = timegm(&first_day);
        for (int64_t at = midnight - 3; at <= midnight + 40; ++at) {
          ASSERT_TRUE(SameAsLibrary(at, [&](int64_t t) { return ZoneTimeAt(setting, t, files_); }))
              << tz;
        }
      }
    }
  }
}

// A TZif file of the test's own: version '2' with the same table in both
// blocks, or version 1 with the first alone.
struct Type {
  int32_t offset;
  uint8_t is_dst;
  uint8_t name_index;
};

std::string Tzif(char version, const std::vector<std::pair<int64_t, uint8_t>>& transitions,
                 const std::vector<Type>& types, const std::string& names,
                 const std::string& footer) {
  auto big_endian = [](uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
  };
  auto part = [&](int width) {
    std::string out = std::string("TZif") + version + std::string(15, '\0');
    for (const size_t count :
         {size_t{0}, size_t{0}, size_t{0}, transitions.size(), types.size(), names.size()}) {
      out += big_endian(count, 4);
    }
    for (const auto& transition : transitions) out += big_endian(transition.first, width);
    for (const auto& transition : transitions) out += static_cast<char>(transition.second);
    for (const Type& type : types) {
      out += big_endian(static_cast<uint32_t>(type.offset), 4);
      out += static_cast<char>(type.is_dst);
      out += static_cast<char>(type.name_index);
    }
    return out + names;
  };
  return version == '\0' ? part(4) : part(4) + part(8) + footer;
}

std::string SecondMagicSpoilt(std::string tzif) {
  tzif[tzif.find("TZif", 4)] = 't';
  return tzif;
}

// Files the database does not have, loaded or refused as the C library
// loads or refuses them. A footer rule without dates has it read the
// default rules file halfway, which changes what it gives from then on:
// each instant is compared with the first conversion of a fresh start.
TEST_F(ZoneTest, OddFilesGiveTheLibrarysLocalTime) {
  const std::string utc_rules = folder_ + "/utc";
  std::filesystem::create_directory(utc_rules);
  std::ofstream(utc_rules + "/posixrules", std::ios::binary) << ZoneBytes("Etc/UTC");
  const std::vector<Type> two = {{3600, 0, 0}, {7200, 1, 4}};
  const std::string names = "AAA\0BBB\0"s;
  const std::string no_dates = Tzif('2', {{0, 0}}, two, names, "\nXYZ-3QQQ\n");
  struct Case {
    const char* what;
    std::string bytes;
    std::string tzdir;  // "" for none
  };
  const Case cases[] = {
      {"no transitions, a daylight type first",
       Tzif('2', {}, {{3600, 1, 0}, {7200, 0, 4}}, names, "\n\n"), ""},
      {"all daylight types", Tzif('2', {{0, 0}}, {{3600, 1, 0}, {7200, 1, 4}}, names, "\n\n"), ""},
      {"transitions out of order",
       Tzif('2', {{100, 0}, {50, 1}, {2000000000, 0}, {1000, 1}, {3000000000, 0}}, two, names,
            "\n\n"),
       ""},
      {"a name index at the end of the names", Tzif('2', {{0, 0}}, {{3600, 0, 8}}, names, "\n\n"),
       ""},
      {"a footer without its newline", Tzif('2', {{0, 0}}, two, names, "xXYZ-3\n"), ""},
      {"a footer's last byte", Tzif('2', {{0, 0}}, two, names, "\nXYZ-3XDT,M3.2.0,M11.1.0Q"), ""},
      {"a footer cut short", Tzif('2', {{0, 0}}, two, names, "\n"), ""},
      {"a footer with a NUL", Tzif('2', {{0, 0}}, two, names, "\nXYZ-3\0junk\n"s), ""},
      {"an empty footer rule", Tzif('2', {{0, 1}}, two, names, "\n\n"), ""},
      {"a footer without dates", no_dates, ""},
      {"a footer without dates, a posixrules of one type", no_dates, utc_rules},
      {"a footer without dates, no posixrules", no_dates, "/nonexistent"},
      {"version 1", Tzif('\0', {{-100, 1}, {86400 * 400, 0}}, two, names, ""), ""},
      {"a type index out of range", Tzif('2', {{0, 2}}, two, names, "\n\n"), ""},
      {"a daylight flag of 2", Tzif('2', {{0, 0}}, {{3600, 2, 0}}, names, "\n\n"), ""},
      {"a name index past the names", Tzif('2', {{0, 0}}, {{3600, 0, 9}}, names, "\n\n"), ""},
      {"a bad second header", SecondMagicSpoilt(Tzif('2', {{0, 0}}, two, names, "\n\n")), ""},
  };
  const std::string path = folder_ + "/zone";
  for (const Case& c : cases) {
    MakeFile("zone", c.bytes);
    CachedZoneFiles files;
    for (int64_t at : {int64_t{-200}, int64_t{0}, int64_t{75}, int64_t{1500}, int64_t{86400} * 500,
                       int64_t{1751328000}, int64_t{2500000000}, int64_t{3500000000}}) {
      const ZoneSetting setting = Use(path.c_str(), c.tzdir.empty() ? nullptr : c.tzdir.c_str());
      EXPECT_TRUE(SameAsLibrary(at, [&](int64_t t) { return ZoneTimeAt(setting, t, files); }))
          << c.what;
    }
  }
}

TEST_F(ZoneTest, AFileOfVersionOneEndsWithItsTable) {
  const std::string berlin = ZoneBytes("Europe/Berlin");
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
  const ZoneSetting setting = Use(file.path().c_str());
  EXPECT_TRUE(AgreesEverywhere([&](int64_t at) { return ZoneTimeAt(setting, at, files_); },
                               86400 * 5 + 3607));
}

TEST(ReadZoneTest, RefusesWhatIsNotAWholeFile) {
  const std::string berlin = ZoneBytes("Europe/Berlin");
  if (berlin.empty()) GTEST_SKIP() << "no Europe/Berlin";
  ASSERT_NE(ReadZone(berlin), std::nullopt);
  // Cut anywhere before the footer's second byte; a footer cut shorter is
  // still read as far as it goes, as the C library reads it.
  const size_t footer = berlin.rfind('\n', berlin.size() - 2);
  for (size_t size = 0; size < footer + 2; ++size) {
    ASSERT_EQ(ReadZone(berlin.substr(0, size)), std::nullopt) << size;
  }
  std::string magic = berlin;
  magic[0] = 't';
  EXPECT_EQ(ReadZone(magic), std::nullopt);
}

time_t RealTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// The clock itself, a zone file larger than its buffer among the zones: a
// version 1 file, whose reader stops at the end of its table.
TEST_F(ZoneTest, ReadLocalTimeMatchesTheLibrary) {
  MakeFile("large", Tzif('\0', {{-100, 1}, {2000000000, 0}}, {{3600, 0, 0}, {7200, 1, 4}},
                         "AAA\0BBB\0"s, "") +
                        std::string(40000, 'x'));
  const std::string large = folder_ + "/large";
  for (const char* tz : {"Europe/Berlin", "America/Sao_Paulo", "right/Europe/Berlin",
                         "XXX3YYY,J60/1,J300", "XST5XDT", "Foo/Bar", "", large.c_str()}) {
    Use(tz);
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
