// Reading an info file back with --show: the records real runs wrote, in
// the terminal's encoding, with what is damaged said and the rest shown,
// and the board left exactly as it was.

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

// A program ended by a signal gets a value no exit code can match: killed at the deadline with
// SIGKILL, wait status 9 becomes -1009, so a comparison with 0 to 3 fails and still shows the
// signal.
int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

// The board's root is the working directory, so a case can name the info file by a relative path
// such as MCMAIL/mcmail1.inh.
BatchResult RunOn(const Board& board, const char* program, std::vector<std::string> args,
                  const std::string& locale = "C.UTF-8") {
  Batch batch;
  batch.path = program;
  batch.args = std::move(args);
  batch.env = board.Environment();
  batch.env.push_back("LC_ALL=" + locale);
  batch.cwd = board.root();
  return RunBatch(batch);
}

// The lines of `text`, each without its time and date (the words after the
// record number and the program).
std::vector<std::string> Untimed(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // Without a final newline `end` is npos; substr then stops at the end of the text and the loop
    // breaks below. A final newline adds no empty line.
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // The cut runs from the second space to the space before the word that precedes the first
    // quoted value. A line `1 callink DATE TIME phone "0221"` becomes `1 callink phone "0221"`.
    const size_t after_program = line.find(' ', line.find(' ') + 1);
    // A line without a quoted value is kept whole. The test for 0 keeps `first_quote - 1` from
    // wrapping round.
    const size_t first_quote = line.find(" \"");
    const size_t before_slot = first_quote == std::string::npos || first_quote == 0
                                   ? std::string::npos
                                   : line.rfind(' ', first_quote - 1);
    lines.push_back(before_slot == std::string::npos
                        ? line
                        : line.substr(0, after_program) + line.substr(before_slot));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A caller whose city holds an escape sequence and a CP437 letter: a run
// of each edition appends a record, into a file the mailer spells in lower
// case.
void WriteTwoRecords(const Board& board) {
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ANNA M\x81LLER", "K\x1B[2JLN", "AM", "0221"));
  // The order fixes the record numbers the tests expect: callink writes record 1, callinkd record
  // 2.
  for (const char* program : {CallinkPath(), CallinkdPath()})
    ASSERT_EQ(ExitStatus(RunOn(board, program, {"01"}).status), 0) << program;
  // Renamed only after both runs, so that both records are in the one file and each --show has to
  // find it under the other spelling.
  std::filesystem::rename(board.Path("MCMAIL/MCMAIL1.INH"), board.Path("MCMAIL/mcmail1.inh"));
}

TEST(Show, ListsTheRecordsOfBothEditionsSafely) {
  Board board;
  WriteTwoRecords(board);
  const std::string file = board.Read("MCMAIL/mcmail1.inh");

  // By task or by file, from either program: the same lines, in the
  // locale's encoding.
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string locale;
    std::string city;
    std::string name;
  };
  // The same two bytes in two encodings: under UTF-8, 0x1B is drawn as a left arrow and 0x81 as a
  // u with two dots; under the C locale both come out as backslash escapes in plain ASCII.
  const Case cases[] = {
      {CallinkPath(), {"--show", "01"}, "C.UTF-8", "K\xE2\x86\x90[2JLN", "ANNA M\xC3\xBCLLER"},
      {CallinkdPath(), {"--show", "MCMAIL/mcmail1.inh"}, "C", "K\\x1B[2JLN", "ANNA M\\x81LLER"},
  };
  for (const Case& c : cases) {
    const BatchResult run = RunOn(board, c.program, c.args, c.locale);
    EXPECT_EQ(ExitStatus(run.status), 0) << c.locale;
    EXPECT_EQ(run.errors, "");
    // Phone and city stand together in both editions' lines; the alias follows them for callink
    // and precedes them for callinkd.
    const std::string fields = "\"0221\" city \"" + c.city + "\"";
    EXPECT_EQ(Untimed(run.output),
              (std::vector<std::string>{
                  "1 callink phone " + fields + " alias \"AM\" name \"" + c.name + "\"",
                  "2 callinkd alias \"AM\" phone " + fields + " name \"" + c.name + "\"",
              }));
    // A raw escape byte in the output would let a caller's city clear the reader's screen.
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos);
  }

  const BatchResult all = RunOn(board, CallinkPath(), {"--show", "1"});
  const BatchResult last = RunOn(board, CallinkPath(), {"--show", "1", "--last", "1"});
  EXPECT_EQ(ExitStatus(last.status), 0);
  // Compared with times included: `--last 1` must give exactly the tail of the full listing,
  // record number 2 kept.
  EXPECT_EQ(last.output, all.output.substr(all.output.find("2 callinkd")));
  EXPECT_EQ(board.Read("MCMAIL/mcmail1.inh"), file);
  EXPECT_EQ(board.List("MCMAIL"), std::vector<std::string>{"mcmail1.inh"});
}

TEST(Show, SaysWhatIsDamagedAndShowsTheRest) {
  Board board;
  WriteTwoRecords(board);
  const std::string file = board.Read("MCMAIL/mcmail1.inh");
  std::string foreign = file.substr(0, kRecord);
  foreign[0] = '\x7F';
  // The file is now a good record, a copy of it with a wrong first header byte, and 100 bytes of
  // the second record: 202 + 202 + 100 = 504 bytes.
  board.Write("MCMAIL/mcmail1.inh", file.substr(0, kRecord) + foreign + file.substr(kRecord, 100));

  const BatchResult run = RunOn(board, CallinkPath(), {"--show", "01"});
  // Status 1 goes with a partial listing: the good record is on standard output, the damage on
  // standard error.
  EXPECT_EQ(ExitStatus(run.status), 1);
  EXPECT_EQ(Untimed(run.output).size(), 1U);
  EXPECT_EQ(run.output.rfind("1 callink ", 0), 0U);
  // Messages give the DOS path first, then the real path in the spelling found on disk.
  const std::string name =
      "callink: C:\\MCMAIL\\MCMAIL1.INH (" + board.root() + "/MCMAIL/mcmail1.inh): ";
  EXPECT_EQ(run.errors, name +
                            "record 2 has a header of neither edition (7F 00 00 00 00 00 00 00 "
                            "00 00 00 00 00 00): not shown\n" +
                            name +
                            "the last 100 bytes are no whole record (a record has 202): not "
                            "shown\n");
}

TEST(Show, RefusesWhatItCannotList) {
  Board board;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  // Status 2 stands for a command line that makes no sense, 3 for a file that cannot be listed.
  // Task 02 has no info file on a new board, and /dev/zero would never come to an end if it were
  // read.
  const Case cases[] = {
      {{"--show"}, 2, "callink: --show needs a task number or an info file"},
      {{"--show", "01", "--last", "none"}, 2, "callink: --last needs a number"},
      {{"--show", "01", "02"}, 2, "callink: unexpected argument 02 after --show"},
      {{"--show", "02"}, 3, "callink: C:\\MCMAIL\\MCMAIL2.INH ("},
      {{"--show", "/dev/zero"}, 3, "callink: /dev/zero: is not a plain file"},
  };
  for (const Case& c : cases) {
    const BatchResult run = RunOn(board, CallinkPath(), c.args);
    EXPECT_EQ(ExitStatus(run.status), c.status) << c.err_start;
    EXPECT_EQ(run.output, "");
    // Just the start is compared, as the text after it can hold the board's own path.
    EXPECT_EQ(run.errors.rfind(c.err_start, 0), 0U) << run.errors;
  }
  // Asking for a missing info file must not create it.
  EXPECT_EQ(board.List("MCMAIL"), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
