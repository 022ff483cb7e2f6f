#include "system/run_end.h"

#include <gtest/gtest.h>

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
  try {
    Fail(76, FailSite::kResolveInfo);
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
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
    SetReportLine(1);
    EXPECT_THROW(Fail(75, FailSite::kOpenInfo), ProgramEnded);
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
  EXPECT_THROW(Fail(64, FailSite::kResolveLastUser), ProgramEnded);
  EXPECT_EQ(f.device.pauses, 0);
  EXPECT_EQ(f.device.polls, 0);
}

// The exit status a run ends with, with the fail status on or off: the
// first report's error number when on, 0 otherwise and after a break.
TEST(FailStatus, OnlyWhenAskedARunEndsWithTheNumberOfItsFirstReport) {
  struct Case {
    bool on;
    int error;  // 0: the run ends normally
    int status;
  };
  for (const Case c : {Case{false, 70, 0}, Case{true, 70, 70}, Case{true, 64, 64}, Case{true, 0, 0},
                       Case{false, 0, 0}}) {
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    SetFailStatus(c.on);
    try {
      if (c.error != 0) Fail(c.error, FailSite::kLockInfo);
      EndRun();
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, c.status) << c.on << " " << c.error;
    }
  }
  SetFailStatus(false);
}

}  // namespace
