// The whole job, run as a BBS runs it: standard input and output redirected,
// drive C mapped to a temporary board.

#include <signal.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "system/formats.h"
#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

// The outcome keeps the raw wait status, which the tests take apart with ExitedWith, and the
// program's output. What BatchResult holds from standard error is dropped here.
struct Outcome {
  int status;
  std::string output;
};

// An empty `env` stands for the board's own environment, so a job cannot be run with no variables
// at all through this helper. A caller that passes its own list must include the drive mapping, as
// nothing is merged in.
Outcome RunJob(const Board& board, const std::string& program, std::vector<std::string> args,
               const std::vector<std::string>& env = {}, uid_t uid = 0,
               const std::string& cwd = "") {
  Batch batch;
  batch.cwd = cwd;
  batch.path = program;
  batch.args = std::move(args);
  batch.env = env.empty() ? board.Environment() : env;
  batch.uid = uid;
  BatchResult result = RunBatch(batch);
  return {result.status, result.output};
}

// The text a 40-byte slot should hold. resize cuts as well as pads: "ROME" gains 36 blanks, while
// a text of 45 characters would lose its last five.
std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

// Checks the form of the stamps, not their value, since the clock moves between a run and the
// check. Hour 24 is accepted because midnight may be written 24:00. Both date forms fill the same
// 11 bytes: "05 Mar 2024" in German, "03-05-2024 " with a closing blank in the base edition.
void ExpectStamps(const std::string& record, bool german) {
  EXPECT_EQ(record[formats::kTimeMarkerAt], static_cast<char>(formats::kTimeMarker));
  const std::string time = record.substr(formats::kTimeAt, formats::kTimeStampSize);
  EXPECT_TRUE(std::regex_match(time, std::regex("([01][0-9]|2[0-4]):[0-5][0-9]"))) << time;
  // The expected text is built from a count because a string literal converted to std::string
  // would end at its first NUL.
  EXPECT_EQ(record.substr(formats::kTimePaddingAt, formats::kTimePaddingSize),
            std::string(formats::kTimePaddingSize, '\0'));
  EXPECT_EQ(record[formats::kDateMarkerAt], static_cast<char>(formats::kDateMarker));
  const std::string date = record.substr(formats::kDateAt, formats::kDateStampSize);
  const char* form = german
                         ? "[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}"
                         : "[01][0-9]-[0-3][0-9]-[0-9]{4} ";
  EXPECT_TRUE(std::regex_match(date, std::regex(form))) << date;
}

// The lastread pointer 65 is an 'A' right after the phone: it must not reach
// the phone field.
const std::string kCaller = LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100", 65) +
                            std::string("more of the BBS's own data \x1A\r\n", 30);

// The base edition appends the compacted fields, each slot byte their
// length; the German one the fields as read, with its own header and slot
// bytes. Neither touches the last-user file.
TEST(MainPath, EachEditionShowsTheFieldsAndAppendsItsRecord) {
  // Each slot pairs the expected slot byte with the text before padding, in record order. That
  // order differs: phone, city, alias, name in the base edition, but alias, phone, city, name in
  // the German one.
  struct Case {
    const char* program;
    bool german;
    std::string summary;
    std::string header;
    std::pair<int, std::string> slots[4];
  };
  // In the base row the slot byte follows the compacted text: "JOHN  DOE" has 9 characters, loses
  // one of its two blanks and gives 8. The German row takes raw slices of the input, name at 0,
  // city at 36, alias at 72 and phone at 93. The phone slice ends before byte 108, where the 'A'
  // of the lastread pointer lies. The German header is given its length of 14 because it contains
  // NULs.
  const Case cases[] = {
      {CallinkPath(),
       false,
       "Nome  : JOHN  DOE\r\nCitta`: ROME\r\nAlias : JD\r\nTel   : 555-0100\r\n",
       std::string("\x13") + std::string(13, '\0'),
       {{8, "555-0100"}, {4, "ROME"}, {2, "JD"}, {8, "JOHN DOE"}}},
      {CallinkdPath(),
       true,
       "Name  : JOHN  DOE\r\nStadt : ROME\r\nAlias : JD\r\nTel   : 555-0100\r\n",
       std::string("\xC6\x0A\x00\xFA\x00\x00\x14\x00\x00\x00\x0B\xDC\x00\x00", 14),
       {{5, kCaller.substr(72, 21)},
        {13, kCaller.substr(93, 15)},
        {19, kCaller.substr(36, 36)},
        {17, kCaller.substr(0, 36)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.german ? "German" : "base");
    Board board;
    board.Write("MAX/LASTUS01.BBS", kCaller);
    const Outcome run = RunJob(board, c.program, {"01"});
    EXPECT_TRUE(test_support::ExitedWith(run.status, 0));
    // The whole output is compared, so a stray line before or after the summary fails too.
    EXPECT_EQ(run.output, c.summary);
    const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
    ASSERT_EQ(info.size(), kRecord);
    EXPECT_EQ(info.substr(0, formats::kRecordHeaderSize), c.header);
    for (int slot = 0; slot < 4; ++slot) {
      EXPECT_EQ(SlotByte(info, slot), c.slots[slot].first) << "slot " << slot;
      EXPECT_EQ(SlotText(info, slot), Padded(c.slots[slot].second)) << "slot " << slot;
    }
    ExpectStamps(info, c.german);
    EXPECT_EQ(board.Read("MAX/LASTUS01.BBS"), kCaller);
  }
}

// Drive-less and relative paths take the drive whose mapping holds the working
// directory, and that drive's current directory below it.
TEST(MainPath, PathsWithoutADriveFollowTheWorkingDirectory) {
  struct Case {
    const char* max;
    const char* mcmail;
    const char* cwd;  // below the board
  };
  // The last row starts in MCMAIL: "D:..\\MAX" climbs to the board and down into MAX, and "D:." is
  // MCMAIL itself. In the middle row "." is MAX, and the info folder is reached through its
  // parent.
  const Case cases[] = {
      {"\\MAX", "\\MCMAIL", ""}, {".", "..\\MCMAIL", "MAX"}, {"D:..\\MAX", "D:.", "MCMAIL"}};
  for (bool german : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.max) + " " + c.mcmail + " in " + c.cwd);
      Board board;
      board.Write("MAX/LASTUS01.BBS", kCaller);
      // Drive C points nowhere, so a path wrongly resolved against C cannot reach the board. Only
      // drive D's mapping holds the working directory.
      const std::vector<std::string> env = {
          "CALLINK_DRIVE_C=/nonexistent", "CALLINK_DRIVE_D=" + board.Path(""),
          std::string("MAX=") + c.max, std::string("MCMAIL=") + c.mcmail};
      const Outcome run =
          RunJob(board, german ? CallinkdPath() : CallinkPath(), {"01"}, env, 0, board.Path(c.cwd));
      EXPECT_TRUE(test_support::ExitedWith(run.status, 0));
      EXPECT_EQ(run.output.find("module"), std::string::npos) << run.output;
      EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
    }
  }
}

// `length` is how many bytes of the full text the file gets. The two slot lists follow each
// edition's own slot order, so the same field sits at different indexes in them.
struct ShortCase {
  const char* what;
  bool exists;
  size_t length;
  // Slot texts in record order, before padding.
  std::vector<std::string> base_slots;
  std::vector<std::string> german_slots;
};

TEST(MainPath, ShortEmptyAndMissingLastUserFiles) {
  // The fields are 36, 36 and 21 bytes long, then one byte of the phone: 94 in all. A cut at 50
  // leaves the whole name and 14 bytes of the city. The German edition puts UNKNOWN for an empty
  // name, city or alias, but leaves an empty phone blank and replaces a phone of "0".
  const std::string full = std::string(36, 'N') + std::string(36, 'C') + std::string(21, 'A') + "0";
  const ShortCase cases[] = {
      {"missing", false, 0, {"", "", "", ""}, {"UNKNOWN", "", "UNKNOWN", "UNKNOWN"}},
      {"empty", true, 0, {"", "", "", ""}, {"UNKNOWN", "", "UNKNOWN", "UNKNOWN"}},
      {"50 bytes",
       true,
       50,
       {"", std::string(14, 'C'), "", std::string(36, 'N')},
       {"UNKNOWN", "", std::string(14, 'C'), std::string(36, 'N')}},
      {"94 bytes ending in 0",
       true,
       94,
       {"0", std::string(36, 'C'), std::string(21, 'A'), std::string(36, 'N')},
       {std::string(21, 'A'), "UNKNOWN", std::string(36, 'C'), std::string(36, 'N')}},
  };
  for (const ShortCase& c : cases) {
    for (bool german : {false, true}) {
      Board board;
      if (c.exists) board.Write("MAX/LASTUS01.BBS", full.substr(0, c.length));
      const Outcome run = RunJob(board, german ? CallinkdPath() : CallinkPath(), {"01"});
      EXPECT_TRUE(test_support::ExitedWith(run.status, 0)) << c.what;
      const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
      ASSERT_EQ(info.size(), kRecord) << c.what << " german " << german;
      const auto& slots = german ? c.german_slots : c.base_slots;
      for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(SlotText(info, slot), Padded(slots[slot]))
            << c.what << " german " << german << " slot " << slot;
      // A missing file must have been created by the run, and with length 0. A short one must keep
      // its length, not be filled up to a full record.
      EXPECT_TRUE(board.Exists("MAX/LASTUS01.BBS")) << c.what;
      EXPECT_EQ(board.Read("MAX/LASTUS01.BBS").size(), c.length) << c.what;
    }
  }
}

TEST(MainPath, AReadOnlyLastUserFileIsReadAndLeftAlone) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  chmod(board.Path("MAX/LASTUS01.BBS").c_str(), 0444);
  // Run as an unprivileged user because root is not held back by the mode bits, and the file would
  // then not be read-only for the program.
  const Outcome run = RunJob(board, CallinkPath(), {"01"}, {}, UnprivilegedUser());
  EXPECT_TRUE(test_support::ExitedWith(run.status, 0));
  EXPECT_EQ(run.output.substr(0, 17), "Nome  : JOHN  DOE");
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
  EXPECT_EQ(board.Read("MAX/LASTUS01.BBS"), kCaller);
}

// The German report names line 1 from the caller summary on; the last-user
// file is read before it (offsets 02xx), where no line is known.
std::string ReportPattern(const std::string& text, bool german, const std::string& offset) {
  // Offset "0208" gives "Keine Zeilennummer in Modul CALLINKD", while "0305" gives "1 von Modul
  // CALLINKD". The result is a regular expression and `text` goes in unescaped, so a message with
  // characters such as '(' or '.' would need escaping first.
  const std::string line = offset.substr(0, 2) == "02" ? "Keine Zeilennummer in " : "1 von ";
  const std::string location = german ? " in Zeile " + line + "Modul CALLINKD an Adresse "
                                      : " in module CALLINK  at address ";
  return "\r\n" + text + location + "[0-9A-F]{4}:" + offset + "\r\n";
}

// Whether the kernel loads the program at a new place in every run: a
// position-independent program, with address randomisation on.
bool LoadedAtRandom(const char* program) {
  // The 16 identification bytes of an ELF file and the two-byte type after them, read as
  // little-endian. A file that cannot be read that far leaves the stream failed and counts as not
  // position-independent.
  char header[18] = {};
  std::ifstream elf(program, std::ios::binary);
  elf.read(header, sizeof header);
  const bool position_independent = elf && header[16] == 3 && header[17] == 0;  // ET_DYN
  // Stays 0 when the kernel's setting cannot be read, which makes the caller skip its test.
  int randomisation = 0;
  std::ifstream("/proc/sys/kernel/randomize_va_space") >> randomisation;
  // The argument 0xffffffff asks for the current personality without changing it. The flag is
  // inherited by child processes, so what holds for the test holds for the programs it starts.
  const bool fixed_here = (personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0;
  return position_independent && randomisation > 0 && !fixed_here;
}

// A report's address is the segment where the program's code lies in that
// run, and an offset that names the failing step: the offset is the same in
// every run, the segment moves with the code.
TEST(ReportAddress, TheSegmentFollowsTheCodeAndTheOffsetStays) {
  if (!LoadedAtRandom(CallinkPath()))
    GTEST_SKIP() << CallinkPath() << " is loaded at a fixed place";
  Board board;
  std::set<std::string> segments;
  std::set<std::string> offsets;
  const std::regex address(" at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n$");
  for (int run = 0; run < 8; ++run) {
    // The result needs a name that outlives the match: `found` holds iterators into this output,
    // not copies. The sets below store strings of their own.
    const Outcome outcome = RunJob(board, CallinkPath(), {"123"});  // a bad file name
    std::smatch found;
    ASSERT_TRUE(std::regex_search(outcome.output, found, address)) << outcome.output;
    segments.insert(found[1]);
    offsets.insert(found[2]);
  }
  // Equality with a set of one means that all eight runs gave this offset. The assertion in the
  // loop also ensures that `segments` has a first element to print below.
  EXPECT_EQ(offsets, std::set<std::string>{"0208"});
  // Eight loads at random places share a segment about once in 2^56 times.
  EXPECT_GT(segments.size(), 1U) << "every run reported segment " << *segments.begin();
}

// `env_change` holds variables put ahead of the board's, and `report` is a regular expression for
// the entire output.
struct RefusedCase {
  const char* what;
  bool german;
  std::vector<std::string> args;
  std::vector<std::string> env_change;
  std::string report;
};

TEST(MainPath, RefusedPathsEndWithTheirReportAndCreateNothing) {
  // Every case fails at the same step, offset 0208, and the message alone tells the causes apart.
  // In the German name error, \x84 is the code page 437 byte for ä.
  const RefusedCase cases[] = {
      {"three-character task", false, {"123"}, {}, ReportPattern("Bad file name", false, "0208")},
      {"trailing blank",
       true,
       {"01 "},
       {},
       ReportPattern("Unzul\x84ssiger Dateiname", true, "0208")},
      {"tab before the number", false, {"\t01"}, {}, ReportPattern("Bad file name", false, "0208")},
      {"missing MAX directory",
       false,
       {"01"},
       {"MAX=C:\\NOPE"},
       ReportPattern("Path not found", false, "0208")},
      {"missing MAX directory, German",
       true,
       {"01"},
       {"MAX=C:\\NOPE"},
       ReportPattern("Pfad nicht gefunden", true, "0208")},
      {"unmapped drive",
       false,
       {"01"},
       {"MAX=Q:\\MAX"},
       ReportPattern("Device unavailable", false, "0208")},
  };
  for (const RefusedCase& c : cases) {
    Board board;
    std::vector<std::string> env = board.Environment();
    // Inserted at the front so that a lookup which stops at the first match, as glibc's getenv
    // does, finds the changed value before a later entry of the same name.
    env.insert(env.begin(), c.env_change.begin(), c.env_change.end());
    const Outcome run = RunJob(board, c.german ? CallinkdPath() : CallinkPath(), c.args, env);
    EXPECT_TRUE(test_support::ExitedWith(run.status, 0)) << c.what;
    // regex_match must cover all the output, so no caller summary may come before the report. The
    // exit status is 0 even for a refused path.
    EXPECT_TRUE(std::regex_match(run.output, std::regex(c.report))) << c.what << ": " << run.output;
    EXPECT_TRUE(board.List("MAX").empty()) << c.what;
    EXPECT_TRUE(board.List("MCMAIL").empty()) << c.what;
  }
}

TEST(MainPath, MissingInfoDirectoryGivesPathNotFound) {
  for (bool german : {false, true}) {
    Board board;
    std::vector<std::string> env = board.Environment();
    env.insert(env.begin(), "MCMAIL=C:\\NOPE");
    const Outcome run = RunJob(board, german ? CallinkdPath() : CallinkPath(), {"01"}, env);
    const std::string report = german ? ReportPattern("Pfad nicht gefunden", true, "0305")
                                      : ReportPattern("Path not found", false, "0305");
    // No last-user file was written, so the phone is blank in both editions, and both label it
    // "Tel". The failure comes after the summary, and what follows this line must be the report
    // alone.
    const std::string summary_end = "Tel   : \r\n";
    // This has to stop the test: with npos, the sum below would wrap round and cut the output at a
    // meaningless place.
    ASSERT_NE(run.output.find(summary_end), std::string::npos) << run.output;
    EXPECT_TRUE(std::regex_match(
        run.output.substr(run.output.find(summary_end) + summary_end.size()), std::regex(report)))
        << run.output;
  }
}

TEST(MainPath, AReadOnlyInfoFileGivesAccessErrorAndStaysUnchanged) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  const std::string before(300, 'i');
  board.Write("MCMAIL/MCMAIL1.INH", before);
  chmod(board.Path("MCMAIL/MCMAIL1.INH").c_str(), 0444);
  const Outcome run = RunJob(board, CallinkdPath(), {"01"}, {}, UnprivilegedUser());
  // A plain search for the part before the address, as the segment can change from run to run.
  EXPECT_NE(
      run.output.find("\r\nPfad-/Datei-Zugriffsfehler in Zeile 1 von Modul CALLINKD an Adresse "),
      std::string::npos)
      << run.output;
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH"), before);
}

TEST(MainPath, EachRunAppendsOneRecord) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  ASSERT_TRUE(test_support::ExitedWith(RunJob(board, CallinkPath(), {"01"}).status, 0));
  const std::string first = board.Read("MCMAIL/MCMAIL1.INH");
  // Task 11 reads LASTUS11.BBS (created empty) and shares MCMAIL1.INH.
  ASSERT_TRUE(test_support::ExitedWith(RunJob(board, CallinkPath(), {"11"}).status, 0));
  const std::string both = board.Read("MCMAIL/MCMAIL1.INH");
  ASSERT_EQ(both.size(), 2 * kRecord);
  // The first record must be unchanged to the byte, stamps included, so the second run may only
  // add to the file.
  EXPECT_EQ(both.substr(0, kRecord), first);
  EXPECT_EQ(SlotText(both.substr(kRecord), 3), Padded(""));
}

struct EndMarkCase {
  const char* what;
  std::string before;
  size_t kept;  // bytes of `before` left in front of the record
};

TEST(MainPath, EndMarksAreWrittenOverOnlyWhenTheyEndTheFile) {
  // Two marks at 400 and 450 with ordinary bytes after them, so the file does not end in a mark.
  std::string marks_inside(500, 'r');
  marks_inside[400] = marks_inside[450] = '\x1A';
  // With 490 bytes and ten marks the record starts at 490, over the first mark, and the file ends
  // at 490 + kRecord. Without closing marks it starts at 500.
  const EndMarkCase cases[] = {
      {"marks inside the data stay", marks_inside, 500},
      {"ten marks at the end are replaced", std::string(490, 'r') + std::string(10, '\x1A'), 490},
      {"no mark", std::string(500, 'r'), 500},
  };
  for (const EndMarkCase& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", kCaller);
    board.Write("MCMAIL/MCMAIL1.INH", c.before);
    ASSERT_TRUE(test_support::ExitedWith(RunJob(board, CallinkPath(), {"01"}).status, 0));
    const std::string after = board.Read("MCMAIL/MCMAIL1.INH");
    // Asserted because the check of the byte at `kept` needs the file to reach that far.
    ASSERT_EQ(after.size(), c.kept + kRecord) << c.what;
    EXPECT_EQ(after.substr(0, c.kept), c.before.substr(0, c.kept)) << c.what;
    EXPECT_EQ(after[c.kept], '\x13') << c.what;
  }
}

TEST(MainPath, FortyRunsAtOnceLeaveFortyWholeRecords) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = board.Environment();
  std::vector<pid_t> runs;
  runs.reserve(40);
  // All forty are started before the first is waited for, so that they compete for the one info
  // file.
  for (int i = 0; i < 40; ++i) runs.push_back(StartBatch(batch, "/dev/null"));
  for (pid_t pid : runs) EXPECT_TRUE(test_support::ExitedWith(FinishBatch(pid, 60000), 0));
  const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
  ASSERT_EQ(info.size(), 40 * kRecord);
  // The total size alone would not show records mixed into each other. Checking the header byte,
  // name and stamps at each step does.
  for (size_t at = 0; at < info.size(); at += kRecord) {
    const std::string record = info.substr(at, kRecord);
    EXPECT_EQ(record[0], '\x13') << at;
    EXPECT_EQ(SlotText(record, 3), Padded("JOHN DOE")) << at;
    ExpectStamps(record, false);
  }
}

TEST(MainPath, ARunWaitsForAnotherWritersLockThenAppends) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  // Taken before the run starts, so the run cannot get to the file first.
  const int held = board.HoldInfoLock();
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = board.Environment();
  const pid_t pid = StartBatch(batch, "/dev/null");
  // Asleep with the info file open: it found the lock taken and waits to try
  // again.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return test_support::WaitsWithOpen(pid, board.Path("MCMAIL/MCMAIL1.INH"));
  })) << "the run should be waiting for the lock";
  // The file is already open but still empty: nothing may be written before the lock is held.
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), 0U);
  close(held);
  EXPECT_TRUE(test_support::ExitedWith(FinishBatch(pid), 0));
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A run waiting for the info file's lock is between steps: the German
// edition acts on a break there, the base edition ignores it.
TEST(MainPathBreak, GermanBreakWhileWaitingEndsTheRunWithoutARecord) {
  for (bool german : {true, false}) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", kCaller);
    const int held = board.HoldInfoLock();
    Batch batch;
    batch.path = german ? CallinkdPath() : CallinkPath();
    batch.args = {"01"};
    batch.env = board.Environment();
    const std::string output_path = board.Path("output");
    const pid_t pid = StartBatch(batch, output_path);
    ASSERT_TRUE(test_support::WaitUntil([&] {
      return test_support::WaitsWithOpen(pid, board.Path("MCMAIL/MCMAIL1.INH"));
    })) << "the run should be waiting for the lock";
    // Sent only once the run sleeps at the lock. Earlier, the signal could arrive before the
    // program has set how it treats SIGINT, or before the summary is out.
    kill(pid, SIGINT);
    // Taken before the lock is free: the run meets the break at its next step.
    ASSERT_TRUE(test_support::WaitUntil([&] { return !test_support::SignalPending(pid, SIGINT); }));
    close(held);
    EXPECT_TRUE(test_support::ExitedWith(FinishBatch(pid), 0));
    const std::string output = board.Read("output");
    const std::string summary_end = "Tel   : 555-0100\r\n";
    ASSERT_NE(output.find(summary_end), std::string::npos) << output;
    const std::string after = output.substr(output.find(summary_end) + summary_end.size());
    if (german) {
      // The notice ends the output with no line break after it, and the info file the run had
      // opened stays empty.
      EXPECT_EQ(after, "*Unterbrochen*");
      EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), 0U);
    } else {
      // The base edition shows no trace of the break and appends its record once the lock is free.
      EXPECT_EQ(after, "");
      EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
    }
  }
}

}  // namespace
}  // namespace e2e
