// What a sysop sees on standard error when a board is set up wrong: one
// line for each failure report, naming the step, the DOS and host paths, the
// variable and the drive; a note for a record written with an empty caller.
// Standard output keeps the DOS program's bytes exactly.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/run_program.h"
#include "tests/sysop_mistakes.h"

namespace e2e {
namespace {

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The segment of a report's address changes from run to run.
std::string WithoutSegment(const std::string& output) {
  return std::regex_replace(output, std::regex("address [0-9A-F]{4}:"), "address ????:");
}

std::string Summary(const std::string& name, const std::string& city) {
  return "Nome  : " + name + "\r\nCitta`: " + city + "\r\nAlias : \r\nTel   : \r\n";
}

std::string Report(const std::string& text, const std::string& offset) {
  return "\r\n" + text + " in module CALLINK  at address ????:" + offset + "\r\n";
}

const std::string kAdaSummary = Summary("ADA", "LONDON");
const std::string kEmptySummary = Summary("", "");

const char* const kDrive = "CALLINK_DRIVE_C={root}";

const Mistake kMistakes[] = {
    {"MAX names a missing folder",
     {kDrive, "MAX=C:\\MAXX", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Path not found", "0208"),
     "callink: finding the last-user file C:\\MAXX\\LASTUS01.BBS: stopped at MAXX in {root} "
     "(MAX=C:\\MAXX, drive C: = {root} by CALLINK_DRIVE_C): No such file or directory "
     "[error 76 at 0208]\n",
     76},
    {"MAX is a Linux path under a drive mapping",
     {kDrive, "MAX={root}/MAX", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Path not found", "0208"),
     "callink: finding the last-user file C:{ROOT}/MAX\\LASTUS01.BBS: stopped at TMP in {root} "
     "(a path with no drive letter is taken below the drive's folder: write MAX=C:\\MAX) "
     "(MAX={root}/MAX, drive C: = {root} by CALLINK_DRIVE_C): No such file or directory "
     "[error 76 at 0208]\n",
     76},
    {"MAX names a long folder, which gets a dot after its 8th byte",
     {kDrive, "MAX=C:\\maximus-bbs", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Path not found", "0208"),
     "callink: finding the last-user file C:\\MAXIMUS-.BBS\\LASTUS01.BBS: stopped at "
     "MAXIMUS-.BBS in {root} (a DOS name has at most 8 bytes before its dot, so a longer folder "
     "name gets one after its 8th byte: map a drive to the folder with CALLINK_DRIVE_<letter>, "
     "or on Windows write its short 8.3 name) (MAX=C:\\maximus-bbs, drive C: = {root} by "
     "CALLINK_DRIVE_C): No such file or directory [error 76 at 0208]\n",
     76},
    {"MAX names a folder too long for DOS",
     {kDrive, "MAX=C:\\maximusbbs.d", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Bad file name", "0208"),
     "callink: finding the last-user file C:\\maximusbbs.d\\Lastus01.Bbs: not a DOS file name "
     "(maximusbbs.d has more than 8 bytes before its dot: map a drive to the folder with "
     "CALLINK_DRIVE_<letter>, or on Windows write its short 8.3 name) (MAX=C:\\maximusbbs.d, "
     "drive C: = {root} by CALLINK_DRIVE_C) [error 64 at 0208]\n",
     64},
    {"the drive's folder is not there",
     {"CALLINK_DRIVE_C={root}/bbss", "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Path not found", "0208"),
     "callink: finding the last-user file C:\\MAX\\LASTUS01.BBS: CALLINK_DRIVE_C={root}/bbss: no "
     "such folder (MAX=C:\\MAX, drive C: = {root}/bbss by CALLINK_DRIVE_C): No such file or "
     "directory [error 76 at 0208]\n",
     76},
    {"MAX holds a control byte, shown escaped",
     {kDrive, "MAX=C:\\M\x1b[2J", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Bad file name", "0208"),
     "callink: finding the last-user file C:\\M\\x1B[2J\\Lastus01.Bbs: not a DOS file name "
     "(MAX=C:\\M\\x1B[2J, drive C: = {root} by CALLINK_DRIVE_C) [error 64 at 0208]\n",
     64},
    {"MAX names a drive with no mapping",
     {kDrive, "MAX=D:\\MAX", "MCMAIL=C:\\MCMAIL"},
     "01",
     Report("Device unavailable", "0208"),
     "callink: finding the last-user file D:\\MAX\\LASTUS01.BBS: not found on the host "
     "(MAX=D:\\MAX, drive D: not mapped (no CALLINK_DRIVE_D)) [error 68 at 0208]\n",
     68},
    {"a three-character task number",
     {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"},
     "123",
     Report("Bad file name", "0208"),
     "callink: finding the last-user file C:\\MAX\\Lastus123.Bbs: not a DOS file name "
     "(Lastus123.Bbs has more than 8 bytes before its dot) (MAX=C:\\MAX, drive C: = {root} by "
     "CALLINK_DRIVE_C) [error 64 at 0208]\n",
     64},
    {"a one-character task number",
     {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"},
     "1",
     kEmptySummary,
     "callink: created the missing last-user file C:\\MAX\\LASTUS1.BBS as {root}/MAX/LASTUS1.BBS; "
     "the record of task 1 has an empty caller (the task number 1 has one character where the "
     "BBS names its files with two, as 01)\n",
     80},
    {"a task with no last-user file yet",
     {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"},
     "02",
     kEmptySummary,
     "callink: created the missing last-user file C:\\MAX\\LASTUS02.BBS as "
     "{root}/MAX/LASTUS02.BBS; the record of task 02 has an empty caller (no call on this task "
     "yet, or the BBS writes elsewhere than MAX=C:\\MAX)\n",
     80},
    {"MAX unset",
     {kDrive, "MCMAIL=C:\\MCMAIL"},
     "01",
     kEmptySummary,
     "callink: created the missing last-user file C:\\LASTUS01.BBS as {root}/LASTUS01.BBS; the "
     "record of task 01 has an empty caller (MAX unset, so the root of drive C: = {root} by "
     "CALLINK_DRIVE_C was used)\n",
     80},
    {"MCMAIL unset",
     {kDrive, "MAX=C:\\MAX"},
     "01",
     kAdaSummary,
     "callink: MCMAIL unset, so the root of drive C: = {root} by CALLINK_DRIVE_C was used: "
     "C:\\MCMAIL1.INH is {root}/MCMAIL1.INH\n",
     80},
    {"MCMAIL names a missing folder",
     {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\MAIL"},
     "01",
     kAdaSummary + Report("Path not found", "0305"),
     "callink: finding the info file C:\\MAIL\\MCMAIL1.INH: stopped at MAIL in {root} "
     "(MCMAIL=C:\\MAIL, drive C: = {root} by CALLINK_DRIVE_C): No such file or directory "
     "[error 76 at 0305]\n",
     76},
    {"the info folder is read-only",
     {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\RO"},
     "01",
     kAdaSummary + Report("Path/File access error", "0341"),
     "callink: creating the missing info file C:\\RO\\MCMAIL1.INH: host path {root}/RO/MCMAIL1.INH "
     "(MCMAIL=C:\\RO, drive C: = {root} by CALLINK_DRIVE_C): Permission denied "
     "[error 75 at 0341]\n",
     75,
     true},
};

// A board whose task 01 took a call; RO is a folder no one may write to.
std::unique_ptr<Board> MistakeBoard() {
  auto board = std::make_unique<Board>();
  board->Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
  std::filesystem::create_directory(board->Path("maximus-bbs"));
  board->Write("maximus-bbs/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
  std::filesystem::create_directory(board->Path("RO"));
  chmod(board->Path("RO").c_str(), 0555);
  return board;
}

// The board's folder as a DOS path names it: upper case, and a dot after
// the 8th byte of a longer name.
std::string DosForm(const std::string& path) {
  std::string dos;
  size_t name_bytes = 0;
  for (const char c : path) {
    if (c == '/') name_bytes = 0;
    if (c != '/' && ++name_bytes == 9) dos += '.';
    dos += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return dos;
}

std::string ForBoard(const std::string& text, const Board& board) {
  return ReplaceAll(ReplaceAll(text, "{root}", board.root()), "{ROOT}", DosForm(board.root()));
}

TEST(SysopMistakes, EachSaysOnStandardErrorWhatWhereAndWhyAndTheReportStaysAsItWas) {
  for (const Mistake& m : kMistakes) {
    for (const bool fail_status : {false, true}) {
      const auto board = MistakeBoard();
      Batch batch;
      batch.path = CallinkPath();
      batch.args = {m.task};
      for (const std::string& entry : m.env) batch.env.push_back(ForBoard(entry, *board));
      if (fail_status) batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
      // Root may write anywhere: a read-only folder needs a plain user.
      if (m.unprivileged && geteuid() == 0) batch.uid = UnprivilegedUser();
      const BatchResult run = RunBatch(batch);
      const std::string what = std::string(m.what) + (fail_status ? ", fail status on" : "");
      EXPECT_EQ(WithoutSegment(run.output), m.output) << what;
      EXPECT_EQ(run.errors, ForBoard(m.errors, *board)) << what;
      EXPECT_EQ(ExitStatus(run.status), fail_status ? m.fail_status : 0) << what;
    }
  }
}

// A record with an empty caller is still written, and said on standard
// error on every run, not only the one that created the file: the first
// run's line and the line of each later one.
struct BlankCase {
  const char* what;
  std::vector<std::string> env;  // {root} stands for the board's folder
  std::string task;
  const char* file;                  // the last-user file, relative to the board
  std::optional<std::string> bytes;  // what it holds before the first run; none: missing
  std::string first;                 // standard error of the first run
  std::string later;                 // and of the runs after it
};

const std::vector<std::string> kBoardEnv = {kDrive, "MAX=C:\\MAX", "MCMAIL=C:\\MCMAIL"};

const BlankCase kBlankCases[] = {
    {"an empty file, created by the first run", kBoardEnv, "04", "MAX/LASTUS04.BBS", std::nullopt,
     "callink: created the missing last-user file C:\\MAX\\LASTUS04.BBS as "
     "{root}/MAX/LASTUS04.BBS; the record of task 04 has an empty caller (no call on this task "
     "yet, or the BBS writes elsewhere than MAX=C:\\MAX)\n",
     "callink: the last-user file C:\\MAX\\LASTUS04.BBS ({root}/MAX/LASTUS04.BBS) is empty (0 "
     "bytes); the record of task 04 has an empty caller (empty since it was created: no call on "
     "this task yet, or the BBS writes elsewhere than MAX=C:\\MAX)\n"},
    {"a file shorter than a name", kBoardEnv, "04", "MAX/LASTUS04.BBS", std::string("ADA"), "",
     "callink: the last-user file C:\\MAX\\LASTUS04.BBS ({root}/MAX/LASTUS04.BBS) holds 3 bytes, "
     "fewer than the 36 of a caller's name; the record of task 04 has no whole caller (not a "
     "caller the BBS wrote, or the BBS writes elsewhere than MAX=C:\\MAX)\n"},
    {"every field blank", kBoardEnv, "04", "MAX/LASTUS04.BBS",
     std::string(100, ' ') + std::string(100, '\0'), "",
     "callink: the last-user file C:\\MAX\\LASTUS04.BBS ({root}/MAX/LASTUS04.BBS) holds 200 "
     "bytes, every caller field blank; the record of task 04 has an empty caller (not a caller "
     "the BBS wrote, or the BBS writes elsewhere than MAX=C:\\MAX)\n"},
    {"a one-character task number", kBoardEnv, "1", "MAX/LASTUS1.BBS", std::nullopt,
     "callink: created the missing last-user file C:\\MAX\\LASTUS1.BBS as {root}/MAX/LASTUS1.BBS; "
     "the record of task 1 has an empty caller (the task number 1 has one character where the "
     "BBS names its files with two, as 01)\n",
     "callink: the last-user file C:\\MAX\\LASTUS1.BBS ({root}/MAX/LASTUS1.BBS) is empty (0 "
     "bytes); the record of task 1 has an empty caller (the task number 1 has one character "
     "where the BBS names its files with two, as 01)\n"},
    {"MAX unset",
     {kDrive, "MCMAIL=C:\\MCMAIL"},
     "01",
     "LASTUS01.BBS",
     std::nullopt,
     "callink: created the missing last-user file C:\\LASTUS01.BBS as {root}/LASTUS01.BBS; the "
     "record of task 01 has an empty caller (MAX unset, so the root of drive C: = {root} by "
     "CALLINK_DRIVE_C was used)\n",
     "callink: the last-user file C:\\LASTUS01.BBS ({root}/LASTUS01.BBS) is empty (0 bytes); the "
     "record of task 01 has an empty caller (MAX unset, so the root of drive C: = {root} by "
     "CALLINK_DRIVE_C was used)\n"},
};

TEST(SysopMistakes, EveryRecordWithAnEmptyCallerIsSaidAndStillWritten) {
  for (const BlankCase& c : kBlankCases) {
    Board board;
    if (c.bytes) board.Write(c.file, *c.bytes);
    for (int run_number = 1; run_number <= 3; ++run_number) {
      Batch batch;
      batch.path = CallinkPath();
      batch.args = {c.task};
      for (const std::string& entry : c.env) batch.env.push_back(ForBoard(entry, board));
      batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
      const BatchResult run = RunBatch(batch);
      const std::string what = std::string(c.what) + ", run " + std::to_string(run_number);
      const std::string& line = run_number == 1 && !c.first.empty() ? c.first : c.later;
      EXPECT_EQ(run.errors, ForBoard(line, board)) << what;
      EXPECT_EQ(ExitStatus(run.status), 80) << what;
      const std::string info = std::string("MCMAIL/MCMAIL") + c.task.back() + ".INH";
      EXPECT_EQ(board.Read(info).size(), static_cast<size_t>(run_number) * kRecord) << what;
    }
  }
}

// Without a mapping drive C is the host's root, so a Linux path is found
// as it is, as long as each of its names fits the DOS rules.
TEST(SysopMistakes, ALinuxPathWorksWithoutADriveMappingAndSaysNothing) {
  char name[] = "/tmp/clXXXXXX";  // 8 bytes: a DOS name as it is
  const std::filesystem::path root = mkdtemp(name);
  std::filesystem::create_directories(root / "max");
  std::filesystem::create_directories(root / "mcmail");
  std::ofstream(root / "max" / "lastus01.bbs") << LastUserBytes("ADA", "LONDON", "", "");
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = {"MAX=" + (root / "max").string(), "MCMAIL=" + (root / "mcmail").string(),
               "CALLINK_FAIL_STATUS=1"};
  const BatchResult run = RunBatch(batch);
  EXPECT_EQ(run.output, kAdaSummary);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ExitStatus(run.status), 0);
  EXPECT_EQ(std::filesystem::file_size(root / "mcmail" / "MCMAIL1.INH"), kRecord);
  std::filesystem::remove_all(root);
}

// Both runs wait for the same lock at once, so the case costs one wait:
// `wait_ms`, the wait the programs have with `env` added to the board's,
// which the line on standard error gives as `waited`.
void ExpectTheLockGivenUp(const std::vector<std::string>& env, int wait_ms,
                          const std::string& waited) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
  const int held = board.HoldInfoLock();
  const std::string out[2] = {board.Path("out0"), board.Path("out1")};
  const std::string err[2] = {board.Path("err0"), board.Path("err1")};
  const auto started = std::chrono::steady_clock::now();
  pid_t runs[2];
  for (int i = 0; i < 2; ++i) {
    Batch batch;
    batch.path = CallinkPath();
    batch.args = {"01"};
    batch.env = board.Environment();
    batch.env.insert(batch.env.end(), env.begin(), env.end());
    if (i == 1) batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
    runs[i] = StartBatch(batch, out[i], err[i]);
  }
  const int statuses[2] = {FinishBatch(runs[0]), FinishBatch(runs[1])};
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  close(held);
  EXPECT_GE(took.count(), wait_ms / 1000.0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ExitStatus(statuses[i]), i == 0 ? 0 : 70);
    EXPECT_EQ(WithoutSegment(board.Read("out" + std::to_string(i))),
              kAdaSummary + Report("Permission denied", "035F"));
    EXPECT_EQ(board.Read("err" + std::to_string(i)),
              "callink: locking the info file C:\\MCMAIL\\MCMAIL1.INH: host path " + board.root() +
                  "/MCMAIL/MCMAIL1.INH (MCMAIL=C:\\MCMAIL, drive C: = " + board.root() +
                  " by CALLINK_DRIVE_C): another process held its lock for " + waited +
                  "; gave up, the record of task 01 was not written [error 70 at 035F]\n");
  }
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), 0U);
}

TEST(SysopMistakes, ALockGivenUpSaysHowLongItWaitedAndThatTheRecordIsLost) {
  if (!TakesTestWaits())
    GTEST_SKIP() << CallinkPath() << " has only the real lock wait, which "
                 << "RealWaits.ALockHeldThroughTheWholeWaitIsGivenUpAfterTenSeconds waits out";
  ExpectTheLockGivenUp({"CALLINK_TEST_LOCK_WAIT_MS=300"}, 300, "0.3 s");
}

// The wait every run has outside the tests.
TEST(RealWaits, ALockHeldThroughTheWholeWaitIsGivenUpAfterTenSeconds) {
  ExpectTheLockGivenUp({}, 10000, "10.0 s");
}

std::vector<std::string> Rows(const PtyScreen& pty) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(pty.RowText(row));
  return rows;
}

// On the terminal the screen is drawn on, the line comes once the terminal
// is given back, below the screen: the screen scrolls up and keeps every
// cell it had, and the line (wrapped) is under it.
TEST(SysopMistakes, OnTheScreensTerminalTheLineGoesBelowTheScreen) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
  Launch launch;
  launch.path = CallinkPath();
  launch.args = {"01"};
  launch.env = {"CALLINK_DRIVE_C=" + board.root(), "MAX=C:\\MAX", "MCMAIL=C:\\MAIL"};
  PtyScreen pty(launch);
  ASSERT_EQ(pty.error(), "");
  ASSERT_TRUE(pty.WaitForText("Hit any key to return to system"));
  const std::vector<std::string> before = Rows(pty);
  EXPECT_FALSE(pty.ShowsText("callink:"));
  EXPECT_EQ(DescribeStatus(pty.TypeUntilExit("x")), "exit 0");
  const std::vector<std::string> after = Rows(pty);
  int line_row = 25;
  while (line_row > 1 && after[line_row - 1].substr(0, 9) != "callink: ") --line_row;
  ASSERT_GT(line_row, 1) << "no line on the screen";
  const int scrolled = 26 - line_row;  // the new line, the wrapped line's rows, its line end
  for (int row = 1; row < line_row; ++row)
    EXPECT_EQ(after[row - 1], before[row - 1 + scrolled]) << "row " << row;
  // After the terminal is given back, nothing is sent but a move to the
  // last row, a line end and the line.
  const std::string& raw = pty.Raw();
  const std::string tail = raw.substr(raw.rfind("\x1b[?25h") + 6);
  EXPECT_EQ(tail.substr(0, 7), "\x1b[25;1H");
  EXPECT_EQ(tail.substr(tail.find_first_not_of("\r\n", 7), 31), "callink: finding the info file ");
  EXPECT_EQ(tail.find('\x1b', 1), std::string::npos) << tail;
}

// A dumb terminal gets no escape sequence: the screen's text as lines, in
// UTF-8 glyphs, and the usage screen's wait still ends on a key.
TEST(DumbTerminal, GetsTheTextAsLinesWithNoEscapeSequence) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("M\x81LLER\x1b[2J", "LONDON", "", ""));
  struct Case {
    std::vector<std::string> args;
    const char* shown;  // a line the terminal shows
  };
  const Case cases[] = {{{}, "Callink"}, {{"01"}, "Nome  : M\xc3\xbcLLER\xe2\x86\x90[2J"}};
  for (const Case& c : cases) {
    Launch launch;
    launch.path = CallinkPath();
    launch.args = c.args;
    launch.env = board.Environment();
    launch.env.insert(launch.env.begin(), "TERM=dumb");
    PtyScreen pty(launch);
    ASSERT_EQ(pty.error(), "");
    if (c.args.empty()) {
      ASSERT_TRUE(pty.WaitForText(c.shown)) << pty.Raw();
      pty.PumpFor(200);
      EXPECT_TRUE(pty.Running()) << "the usage screen waits for a key";
      EXPECT_EQ(DescribeStatus(pty.TypeUntilExit("x")), "exit 0");
    } else {
      EXPECT_EQ(DescribeStatus(pty.WaitExit()), "exit 0");
    }
    EXPECT_TRUE(pty.ShowsText(c.shown)) << pty.Raw();
    EXPECT_EQ(pty.Raw().find('\x1b'), std::string::npos) << pty.Raw();
    EXPECT_EQ(StrayControlBytes(pty.Raw()).find("ESC"), std::string::npos);
  }
}

}  // namespace

const std::span<const Mistake> kSysopMistakes = kMistakes;

std::unique_ptr<Board> SysopMistakeBoard() { return MistakeBoard(); }

std::string ForSysopBoard(const std::string& text, const Board& board) {
  return ForBoard(text, board);
}

}  // namespace e2e
