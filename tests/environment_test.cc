// Settings a sysop makes in the environment of the whole run: the exit
// status a hook can see, and a screen without colours.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

TEST(FailStatusVariable, OnlyExactlyOneTurnsTheErrorNumberIntoTheStatus) {
  struct Case {
    const char* setting;  // nullptr: not set
    const char* program;
    std::vector<std::string> args;
    const char* mcmail;
    int status;
  };
  const Case cases[] = {
      {"1", CallinkPath(), {"01"}, "C:\\MISSING", 76},  // path not found
      {"1", CallinkdPath(), {"01"}, "C:\\MISSING", 76},
      {"1", CallinkPath(), {"0\t1"}, "C:\\MCMAIL", 64},  // bad file name
      {"1", CallinkPath(), {"01"}, "C:\\MCMAIL", 0},     // a run that succeeds
      {nullptr, CallinkPath(), {"01"}, "C:\\MISSING", 0},
      {"0", CallinkPath(), {"01"}, "C:\\MISSING", 0},
      {"", CallinkPath(), {"01"}, "C:\\MISSING", 0},
      {"yes", CallinkPath(), {"01"}, "C:\\MISSING", 0},
      {"1 ", CallinkdPath(), {"01"}, "C:\\MISSING", 0},
      {"11", CallinkPath(), {"01"}, "C:\\MISSING", 0},
  };
  for (const Case& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "AL", "555"));
    Batch batch;
    batch.path = c.program;
    batch.args = c.args;
    batch.env = {"CALLINK_DRIVE_C=" + board.root(), "MAX=C:\\MAX",
                 std::string("MCMAIL=") + c.mcmail};
    if (c.setting != nullptr) batch.env.push_back(std::string("CALLINK_FAIL_STATUS=") + c.setting);
    const BatchResult run = RunBatch(batch);
    const std::string what = std::string(c.setting ? c.setting : "(unset)") + " " + c.program +
                             " " + c.args[0] + " " + c.mcmail;
    EXPECT_EQ(ExitStatus(run.status), c.status) << what << "\n" << run.output;
    // The report is there whatever the status says.
    EXPECT_EQ(run.output.find(" at address ") != std::string::npos ||
                  run.output.find(" an Adresse ") != std::string::npos,
              std::string(c.mcmail) == "C:\\MISSING" || c.args[0] != "01")
        << what;
  }
}

std::unique_ptr<PtyScreen> SummaryOnScreen(const Board& board, const char* no_color) {
  Launch launch;
  launch.path = CallinkPath();
  launch.args = {"01"};
  launch.env = board.Environment();
  if (no_color != nullptr) launch.env.push_back(std::string("NO_COLOR=") + no_color);
  auto pty = std::make_unique<PtyScreen>(launch);
  EXPECT_EQ(pty->error(), "");
  EXPECT_EQ(DescribeStatus(pty->WaitExit()), "exit 0");
  return pty;
}

TEST(NoColorVariable, SetAndNotEmptyDrawsTheSameCellsWithoutColours) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA LOVELACE", "LONDON", "AL", "555"));
  const auto coloured = SummaryOnScreen(board, nullptr);
  const auto empty = SummaryOnScreen(board, "");
  const auto mono = SummaryOnScreen(board, "1");
  EXPECT_EQ(coloured->ColourRuns(1).substr(0, 5), "14/1*");
  EXPECT_EQ(empty->ColourRuns(1), coloured->ColourRuns(1));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(mono->RowText(row), coloured->RowText(row)) << "row " << row;
    for (int col = 1; col <= 80; ++col) {
      const Cell cell = mono->CellAt(row, col);
      ASSERT_EQ(cell.fg, kDefaultColour) << row << "," << col;
      ASSERT_EQ(cell.bg, kDefaultColour) << row << "," << col;
    }
  }
  EXPECT_EQ(mono->RowText(1).substr(0, 20), "Nome  : ADA LOVELACE");
  EXPECT_TRUE(mono->PenIsReset());
}

}  // namespace
}  // namespace e2e
