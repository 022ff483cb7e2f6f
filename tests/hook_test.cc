// The example after-call hook the package ships (examples/hook.sh), run as
// a BBS runs it on a scratch board: the task in decimal becomes two
// hexadecimal digits, the program runs, and the log gets the time, the task
// and the exit status.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

std::string HookPath() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / "hook.sh")
      .string();
}

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

BatchResult RunHook(const Board& board, const std::string& task, const std::string& log) {
  Batch batch;
  batch.path = "/bin/sh";
  batch.args = {HookPath(), task};
  batch.env = board.Environment();
  batch.env.push_back(std::string("CALLINK=") + CallinkPath());
  batch.env.push_back("CALLINK_LOG=" + log);
  batch.env.emplace_back("PATH=/usr/bin:/bin");
  batch.cwd = board.root();
  return RunBatch(batch);
}

TEST(Hook, RunsTheTaskInHexadecimalAndLogsIt) {
  struct Case {
    std::string task;       // as the BBS passes it
    std::string info_file;  // the record goes there
  };
  // 08 and 010 are decimal: read as octal, the first would fail and the
  // second give task 08.
  const Case cases[] = {{"10", "MCMAILA.INH"}, {"010", "MCMAILA.INH"}, {"08", "MCMAIL8.INH"}};
  for (const Case& c : cases) {
    Board board;
    board.Write("MAX/lastus0a.bbs", LastUserBytes("ANNA", "ROMA", "AN", "06"));
    board.Write("MAX/lastus08.bbs", LastUserBytes("BRUNO", "ROMA", "BR", "06"));
    const BatchResult run = RunHook(board, c.task, board.Path("callink.log"));
    EXPECT_EQ(ExitStatus(run.status), 0) << c.task << run.errors;
    EXPECT_EQ(board.Read("MCMAIL/" + c.info_file).size(), kRecord) << c.task;
    const std::string log = board.Read("callink.log");
    const std::string hex = c.info_file == "MCMAIL8.INH" ? "08" : "0a";
    EXPECT_NE(log.find(" task " + hex + "\nNome  : "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 9), "status 0\n") << log;
  }
}

// A log the hook cannot write does not cost the call its record; a task
// that is no decimal number runs nothing.
TEST(Hook, KeepsTheRecordWithoutALogAndRefusesABadTask) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ANNA", "ROMA", "AN", "06"));
  const BatchResult unlogged = RunHook(board, "1", board.Path("no/such/folder/log"));
  EXPECT_EQ(ExitStatus(unlogged.status), 0) << unlogged.errors;
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
  EXPECT_NE(unlogged.errors.find("status 0"), std::string::npos) << unlogged.errors;

  for (const char* task : {"", "0x1", "1a", "-1", "256"}) {
    const BatchResult refused = RunHook(board, task, board.Path("callink.log"));
    EXPECT_EQ(ExitStatus(refused.status), 2) << task;
    EXPECT_FALSE(board.Exists("callink.log")) << task;
  }
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
}

}  // namespace
}  // namespace e2e
