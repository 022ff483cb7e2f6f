#include "caller/last_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/editions.h"
#include "system/open_files.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_files.h"

namespace {

using host::Access;
using host::Fault;

// Drive C is mapped to the fake's root, on every host: the lookup finds
// /board as C:\BOARD.
constexpr std::string_view kEnvironment[] = {"CALLINK_DRIVE_C=/", "MAX=C:\\BOARD"};
// Kept for the whole test: a board file points into the settings it was found with.
const Settings& BoardSettings() {
  static const Settings settings = ReadSettings(kEnvironment);
  return settings;
}
constexpr const char* kPath = "/board/LASTUS01.BBS";

std::string Record() {
  std::string record = std::string(36, 'N') + std::string(36, 'C') + std::string(21, 'A');
  return record + std::string(15, 'P') + "\x01\x02";
}

// Runs the reader; the report of a failure is what standard output got.
struct Reading {
  CallerFields fields;
  std::string report;  // empty when the fields were read
};

Reading Read() {
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  f.run.settings = BoardSettings();
  f.run.task = "01";
  Reading reading;
  Result<CallerFields> read = ReadCallerFields(f.run);
  if (read.Ok()) {
    reading.fields = read.Value();
  } else {
    f.Finish(read.Ended());  // the report the run would write
    reading.report = f.device.out;
  }
  EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr) << "the last-user file stays open";
  return reading;
}

// Read-write first; refused, then write-only, then read-only: a file the BBS
// keeps read-only is read all the same. Only a refusal moves on. No open
// shuts out the BBS, which may hold the file as it likes.
TEST(LastUserOpen, RefusedOpensFallBackToWriteOnlyThenReadOnly) {
  struct Case {
    const char* what;
    std::deque<host::Refusal> faults;
    std::vector<Access> opens;
    std::string report_end;  // empty: read
  };
  const Case cases[] = {
      {"read-write", {}, {Access::kReadWrite}, ""},
      {"write-only", {{Fault::kAccessDenied}}, {Access::kReadWrite, Access::kWriteOnly}, ""},
      {"read-only",
       {{Fault::kWriteProtected}, {Fault::kLocked}},
       {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly},
       ""},
      {"all refused",
       {{Fault::kAccessDenied}, {Fault::kAccessDenied}, {Fault::kAccessDenied}},
       {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly},
       ":0226\r\n"},
      {"not a refusal", {{Fault::kPathMissing}}, {Access::kReadWrite}, ":0226\r\n"},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[kPath] = Record();
    files.open_faults = c.faults;
    const Reading reading = Read();
    EXPECT_EQ(files.opens, c.opens) << c.what;
    EXPECT_EQ(files.sharings, std::vector<host::Sharing>(c.opens.size(), host::Sharing::kDenyNone))
        << c.what;
    if (c.report_end.empty()) {
      EXPECT_EQ(reading.report, "") << c.what;
      EXPECT_EQ(reading.fields.name, std::string(36, 'N')) << c.what;
      EXPECT_EQ(reading.fields.phone, std::string(15, 'P')) << c.what;
    } else {
      ASSERT_GE(reading.report.size(), c.report_end.size()) << c.what;
      EXPECT_TRUE(reading.report.ends_with(c.report_end)) << c.what << ": " << reading.report;
    }
    EXPECT_EQ(files.creates, 0) << c.what;
  }
}

TEST(LastUserOpen, AMissingFileIsCreatedEmptyAndReadsAsEmptyFields) {
  FakeFiles files;
  const Reading reading = Read();
  EXPECT_EQ(reading.report, "");
  EXPECT_EQ(files.creates, 1);
  EXPECT_EQ(files.files.at(kPath), "");
  EXPECT_EQ(reading.fields.name, "");
  EXPECT_EQ(reading.fields.phone, "");
}

TEST(LastUserOpen, AFileThatVanishesBeforeTheOpenIsCreatedThen) {
  FakeFiles files;
  files.files[kPath] = Record();
  files.open_faults = {{Fault::kFileMissing}};
  const Reading reading = Read();
  EXPECT_EQ(reading.report, "");
  EXPECT_EQ(files.creates, 1);
  EXPECT_EQ(files.opens, (std::vector<Access>{Access::kReadWrite, Access::kReadWrite}));
}

TEST(LastUserOpen, ARefusedCreateIsReportedAtTheCreate) {
  FakeFiles files;
  files.create_fault = {Fault::kNoSpace};  // no room for a directory entry
  const Reading reading = Read();
  EXPECT_TRUE(reading.report.starts_with("\r\nToo many files")) << reading.report;
  EXPECT_TRUE(reading.report.ends_with(":0244\r\n")) << reading.report;
  EXPECT_TRUE(files.opens.empty());
}

TEST(LastUserRead, AShortFileGivesShorterAndEmptyFields) {
  FakeFiles files;
  files.files[kPath] = std::string(36, 'N') + "CITY";
  const Reading reading = Read();
  EXPECT_EQ(reading.fields.name, std::string(36, 'N'));
  EXPECT_EQ(reading.fields.city, "CITY");
  EXPECT_EQ(reading.fields.alias, "");
  EXPECT_EQ(reading.fields.phone, "");
}

// A stream's read has one deadline from the open, however the writer sends:
// what arrived by then is what the file holds.
TEST(LastUserRead, AStreamIsReadUntilOneDeadlineFromTheOpen) {
  using Piece = FakeFiles::Piece;
  struct Case {
    const char* what;
    std::deque<Piece> stream;
    bool writer_stays;
    std::string name, city;
    int64_t ends_at_ms;
  };
  const Case cases[] = {
      {"silent writer", {}, true, "", "", kStreamDeadlineMs},
      {"a byte every 9 s",
       {{0, "J"}, {9000, "O"}, {18000, "H"}, {27000, "N"}},
       true,
       "JO",
       "",
       kStreamDeadlineMs},
      {"the name at once, the city too late",
       {{0, std::string(36, 'N')}, {kStreamDeadlineMs + 1, "CITY"}},
       true,
       std::string(36, 'N'),
       "",
       kStreamDeadlineMs},
      {"sent in pieces, then closed",
       {{100, std::string(30, 'N')}, {5000, std::string(10, 'N') + "CITY"}},
       false,
       std::string(36, 'N'),
       "NNNNCITY",
       5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles files;
    files.files[kPath] = "";
    files.kind = host::FileKind::kStream;
    files.stream = c.stream;
    files.writer_stays = c.writer_stays;
    const Reading reading = Read();
    EXPECT_EQ(reading.report, "");
    EXPECT_EQ(reading.fields.name, c.name);
    EXPECT_EQ(reading.fields.city, c.city);
    EXPECT_EQ(reading.fields.alias, "");
    EXPECT_EQ(files.now_ms, c.ends_at_ms);
  }
}

}  // namespace
