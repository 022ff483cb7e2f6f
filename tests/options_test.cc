// Options on the command line: answered at once on standard output or
// standard error, and the board is left exactly as it was.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

// Every file under the board (and the folder it runs in) with its bytes.
std::map<std::string, std::string> Snapshot(const Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
    const std::string relative = entry.path().lexically_relative(board.root()).string();
    files[relative] = entry.is_regular_file() ? board.Read(relative) : "<dir>";
  }
  return files;
}

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

const std::string kCaller = LastUserBytes("ADA", "LONDON", "AL", "555");

TEST(Options, AreAnsweredWithoutTouchingTheBoard) {
  const std::string version = CALLINK_VERSION;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out_start;  // standard output starts with this
    std::string err;        // standard error, exactly
    int status;
  };
  const std::string base_unknown = "; TASK is a task number such as 01 (callink --help)\n";
  const std::string german_unknown = "; TASK ist eine Task-Nummer wie 01 (callinkd --help)\n";
  const Case cases[] = {
      {CallinkPath(), {"--help"}, "Usage: callink TASK\n", "", 0},
      {CallinkPath(), {"-h"}, "Usage: callink TASK\n", "", 0},
      {CallinkPath(), {"/?"}, "Usage: callink TASK\n", "", 0},
      {CallinkPath(), {"--help", "01"}, "Usage: callink TASK\n", "", 0},
      {CallinkdPath(), {"--help"}, "Aufruf: callinkd TASK\n", "", 0},
      {CallinkdPath(), {"/?"}, "Aufruf: callinkd TASK\n", "", 0},
      {CallinkPath(), {"--version"}, "callink " + version + "\n", "", 0},
      {CallinkdPath(), {"-V", "01"}, "callinkd " + version + "\n", "", 0},
      {CallinkPath(), {"-1"}, "", "callink: unknown option -1" + base_unknown, 2},
      {CallinkPath(), {"-"}, "", "callink: unknown option -" + base_unknown, 2},
      {CallinkPath(), {"--HELP"}, "", "callink: unknown option --HELP" + base_unknown, 2},
      {CallinkPath(),
       {"-x\x1b[2J\\"},
       "",
       "callink: unknown option -x\\x1B[2J\\x5C" + base_unknown,
       2},
      {CallinkdPath(),
       {"--task=01"},
       "",
       "callinkd: unbekannte Option --task=01" + german_unknown,
       2},
  };
  for (const Case& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", kCaller);
    const auto before = Snapshot(board);
    Batch batch;
    batch.path = c.program;
    batch.args = c.args;
    batch.env = board.Environment();
    batch.cwd = board.root();
    const BatchResult run = RunBatch(batch);
    const std::string what = std::string(c.program) + " " + c.args[0];
    EXPECT_EQ(ExitStatus(run.status), c.status) << what;
    EXPECT_EQ(run.output.substr(0, c.out_start.size()), c.out_start) << what;
    if (c.out_start.empty()) {
      EXPECT_EQ(run.output, "") << what;
    }
    EXPECT_EQ(run.errors, c.err) << what;
    EXPECT_EQ(Snapshot(board), before) << what;
  }
}

TEST(Options, HelpIsPlainTextOfShortLines) {
  for (const char* program : {CallinkPath(), CallinkdPath()}) {
    Batch batch;
    batch.path = program;
    batch.args = {"--help"};
    const BatchResult run = RunBatch(batch);
    size_t line_start = 0;
    for (size_t i = 0; i < run.output.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.output[i]);
      if (byte == '\n') {
        EXPECT_LE(i - line_start, 79U) << run.output.substr(line_start, i - line_start);
        line_start = i + 1;
      } else {
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << program << " byte " << int{byte};
      }
    }
    EXPECT_NE(
        run.output.find(std::string("man ") + std::filesystem::path(program).filename().string()),
        std::string::npos);
  }
}

// On a terminal the help comes at once: no screen drawn, no key waited for,
// the terminal's modes untouched.
TEST(Options, HelpOnATerminalNeitherDrawsNorWaits) {
  Launch launch;
  launch.path = CallinkPath();
  launch.args = {"-h"};
  PtyScreen pty(launch);
  ASSERT_EQ(pty.error(), "");
  EXPECT_EQ(DescribeStatus(pty.WaitExit(3000)), "exit 0");
  EXPECT_EQ(pty.Raw().find('\x1b'), std::string::npos);
  EXPECT_NE(pty.Raw().find("Usage: callink TASK"), std::string::npos);
  EXPECT_TRUE(SameModes(pty.Modes(), pty.ModesAtStart()));
}

// A task number after the first argument is not an option: it goes into
// the task number as before (here a blank makes the name a bad one).
TEST(Options, OnlyTheFirstArgumentIsLookedAt) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  const auto before = Snapshot(board);
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01", "--help"};
  batch.env = board.Environment();
  const BatchResult run = RunBatch(batch);
  EXPECT_EQ(ExitStatus(run.status), 0);
  EXPECT_EQ(run.output.find("Usage"), std::string::npos);
  EXPECT_NE(run.output.find("Bad file name in module CALLINK"), std::string::npos) << run.output;
  EXPECT_EQ(Snapshot(board), before);
}

}  // namespace
}  // namespace e2e
