#include "run/run_end.h"

#include <gtest/gtest.h>

#include <new>

#include "run/editions.h"
#include "system/console.h"
#include "tests/fakes/fake_device.h"

namespace {

std::string ScreenText(const Console& console, int row) {
  std::string text;
  for (int col = 1; col <= console.width; ++col)
    text += static_cast<char>(CellAt(console, row, col).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(FailurePath, OnTheScreenTheReportIsFollowedByThePromptAndAKey) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(PlaceCursor(f.console, 5, 1).Ok());
  f.device.keys = {"a", "b", "c"};
  f.device.discard_count = 2;  // typed ahead: does not dismiss the prompt
  EXPECT_EQ(f.Finish(Failure{76, FailSite::kResolveInfo}), 0);
  EXPECT_EQ(ScreenText(f.console, 5), "");
  EXPECT_EQ(ScreenText(f.console, 6).substr(0, 45),
            "Path not found in module CALLINK  at address ");
  EXPECT_EQ(ScreenText(f.console, 6).substr(49), ":0305");
  EXPECT_EQ(ScreenText(f.console, 7), "");
  EXPECT_EQ(ScreenText(f.console, 8), "Hit any key to return to system");
  EXPECT_EQ(f.console.row, 9);
  EXPECT_EQ(f.device.pauses, 1);
  EXPECT_EQ(f.device.discards, 1);
  EXPECT_TRUE(f.device.keys.empty());  // "c" ended the wait
  EXPECT_EQ(f.device.finishes, 1);
}

TEST(FailurePath, RedirectedOutputGetsTheReportAloneAndNoPrompt) {
  for (bool input_redirected : {true, false}) {
    ConsoleFixture f(kGermanEdition, /*redirected=*/true, input_redirected);
    f.run.report.line = 1;
    EXPECT_EQ(f.Finish(Failure{75, FailSite::kOpenInfo}), 0);
    const std::string expected_start =
        "\r\nPfad-/Datei-Zugriffsfehler in Zeile 1 von Modul CALLINKD an Adresse ";
    ASSERT_EQ(f.device.out.size(), expected_start.size() + 9 + 2);
    EXPECT_EQ(f.device.out.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(f.device.out.substr(f.device.out.size() - 7), ":0323\r\n");
    EXPECT_EQ(f.device.pauses, 0);
  }
}

TEST(FailurePath, InputFromAFileMeansNoPrompt) {
  ConsoleFixture f(kBaseEdition, /*redirected=*/false, /*input_redirected=*/true);
  EXPECT_EQ(f.Finish(Failure{64, FailSite::kResolveLastUser}), 0);
  EXPECT_EQ(f.device.pauses, 0);
  EXPECT_EQ(f.device.polls, 0);
}

// The exit status a run ends with, with the fail status on or off: the
// first report's error number when on (a warning note's own status when the
// run ends normally after one), 0 otherwise and after a break.
TEST(FailStatus, OnlyWhenAskedARunEndsWithTheNumberOfItsFirstReport) {
  struct Case {
    Status ended;
    int status;
    bool on;
    bool warned;
  };
  const Case cases[] = {
      {Failure{70, FailSite::kLockInfo}, 0, false, false},
      {Failure{70, FailSite::kLockInfo}, 70, true, false},
      {Failure{64, FailSite::kLockInfo}, 64, true, true},
      {{}, 0, true, false},
      {{}, 0, false, true},
      {{}, errors::kWarnedStatus, true, true},
      {Break{}, 0, true, true},
  };
  for (const Case& c : cases) {
    ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
    f.run.settings.fail_status = c.on;
    if (c.warned) NoteOnStderr(f.run.report, "note\n", true);
    EXPECT_EQ(f.Finish(c.ended), c.status) << c.on << " " << c.warned;
  }
}

// A file still open at the end is written out and closed; one that cannot
// be written out gets a report of its own, and with the fail status on the
// run ends with the first report's number.
TEST(FailStatus, AFileThatCannotBeClosedAddsAReportAfterTheFirst) {
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  f.run.settings.fail_status = true;
  OpenFile& file = TrackOpenFile(f.run.open_files, -1, nullptr);  // a handle no write can use
  file.buffer = "record";
  EXPECT_EQ(f.Finish(Failure{64, FailSite::kResolveLastUser}), 64);
  EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr);
  const size_t first = f.device.out.find(":0208");
  ASSERT_NE(first, std::string::npos) << f.device.out;
  EXPECT_NE(f.device.out.find(":0428", first), std::string::npos) << f.device.out;
}

}  // namespace

// An allocation that finds no memory ends the process from where it stood,
// as far as the run has got: before the run starts with the lowest-level
// failure, during it with the out-of-memory report (its error number is the
// status), and on the way out with a line on standard error alone. The
// handler is installed in the death test's child only, and called as
// operator new calls it.
TEST(OutOfMemoryDeathTest, TheRunEndsAsFarAsItHasGot) {
  struct Case {
    RunStage stage;
    int status;
    const char* stderr_pattern;
  };
  const Case cases[] = {
      {RunStage::kStarting, 255, ""},
      {RunStage::kRunning, errors::kOutOfMemory, ""},
      {RunStage::kEnding, errors::kOutOfMemory, "^callink: out of memory while ending the run\n$"},
  };
  for (const Case& c : cases) {
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    f.run.settings.fail_status = true;
    EXPECT_EXIT(
        {
          EndRunWhenMemoryRunsOut(f.run);
          if (c.stage != RunStage::kStarting) NoteRunStage(c.stage);
          std::get_new_handler()();
        },
        testing::ExitedWithCode(c.status), c.stderr_pattern)
        << static_cast<int>(c.stage);
  }
}
