// Both programs started with no task number, in a real terminal: the usage
// screen as the terminal shows it, which keys end the wait, redirected
// standard handles, and the terminal given back at the end.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/file_contents.h"
#include "tests/glyphs.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"

namespace e2e {
namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 25;
constexpr int kUsageRows = 16;
// Long enough for a program that wrongly ended the wait to have ended.
constexpr int kStillWaitingMs = 500;

const char kCreditsPrefix[] = "[ A Maximus To Mcmail Lastuser Utility ! ■ ";

enum class RowCheck {
  kWhole,          // every cell as given
  kCreditsPrefix,  // our own credits text: the prefix and the frame
  kFrameOnly,      // our own second credits line: the frame
};

struct UsageRow {
  std::string text;  // UTF-8, as the program writes it; empty: only a line end
  std::string colours;
  RowCheck check = RowCheck::kWhole;
};

struct Edition {
  const char* name;
  const char* path;
  std::vector<UsageRow> rows;  // rows 1 to 16
};

// "[ " and the text, filled with `filler` to column 79, "]" in column 80.
std::string Framed(const std::string& text, const std::string& filler = " ") {
  std::string line = "[ " + text;
  for (size_t cells = DecodeUtf8(line).size(); cells < kWidth - 1; ++cells) line += filler;
  return line + "]";
}

std::string Ruled(const std::string& text) { return Framed(text, "─"); }

std::string PaddedToWidth(const std::string& text) {
  return text + std::string(kWidth - DecodeUtf8(text).size(), ' ');
}

const char kTitle[] = "14/1*80";
const char kBody[] = "15/1*80";
const char kBlank[] = "7/0*80";

const Edition kBase = {
    "Base",
    CallinkPath(),
    {
        {Ruled("Callink "), kTitle},
        {kCreditsPrefix, kTitle, RowCheck::kCreditsPrefix},
        {Ruled("Callink "), kTitle},
        {"", kBlank},
        {Ruled("Usage ══"), kBody},
        {Framed("Using Callink is pretty simple, run it like this:"), kBody},
        {Framed(""), kBody},
        {Framed("CALLINK tt"), kBody},
        {Framed(""), kBody},
        {Framed("where «tt» is a *TWO* digit task number... for example.. for task one:"), kBody},
        {Framed(""), kBody},
        {Framed("C:\\Callink\\Callink 01"), kBody},
        {Framed(""), kBody},
        {Ruled("Usage ══"), kBody},
        {"", kBlank},
        {"--──══[ Press ENTER to continue ]══──--", "15/0*39 7/0*41"},
    },
};

const Edition kGerman = {
    "German",
    CallinkdPath(),
    {
        {Ruled("Callink "), kTitle},
        {kCreditsPrefix, kTitle, RowCheck::kCreditsPrefix},
        {"[ ", kTitle, RowCheck::kFrameOnly},
        {Ruled("CallinkD "), kTitle},
        {Ruled("Benutzung ══"), kBody},
        {Framed("Die Benutzung von CallinkD ist wirklich einfach. Gestartet wird so:"), kBody},
        {Framed(""), kBody},
        {Framed("CALLINKD tt"), kBody},
        {Framed(""), kBody},
        {Framed("«tt» ist eine zweistellige Task - Nummer... zum Beispiel.. fuer TASK eins:"),
         kBody},
        {Framed(""), kBody},
        {Framed("X:\\Callink\\CallinkD 01"), kBody},
        {Framed(""), kBody},
        {Ruled("Benutzung ══"), kBody},
        {"", kBlank},
        {"--──══[ Druecke ENTER fuer weiter ]══──--", "15/0*41 7/0*39"},
    },
};

std::string EditionName(const testing::TestParamInfo<Edition>& info) { return info.param.name; }

void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.name; }

bool EndsWithBracket(const std::string& line) { return !line.empty() && line.back() == ']'; }

void ExpectRow(const PtyScreen& screen, int row, const UsageRow& expected) {
  SCOPED_TRACE("row " + std::to_string(row));
  std::string text = screen.RowText(row);
  EXPECT_EQ(screen.ColourRuns(row), expected.colours);
  switch (expected.check) {
    case RowCheck::kWhole: EXPECT_EQ(text, PaddedToWidth(expected.text)); break;
    case RowCheck::kCreditsPrefix:
    case RowCheck::kFrameOnly:
      EXPECT_EQ(text.substr(0, expected.text.size()), expected.text) << text;
      EXPECT_TRUE(EndsWithBracket(text)) << text;
      break;
  }
}

// Until the usage screen is drawn, the cursor waiting below it: the program
// set its terminal up before it drew, and now waits for its key.
bool WaitsWithTheScreen(PtyScreen& screen, const Edition& edition) {
  const std::string last_row = PaddedToWidth(edition.rows[kUsageRows - 1].text);
  return screen.PumpUntil([&] {
    return screen.RowText(kUsageRows) == last_row && screen.Cursor().row == kUsageRows + 1 &&
           screen.Cursor().col == 1;
  });
}

int FailuresSoFar() {
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// The whole screen: the usage rows, blank rows below them, the cursor
// waiting at the start of row 17. Stops at the first wrong row, so that a
// screen never drawn gives one report, not twenty-five.
void ExpectUsageScreen(const PtyScreen& screen, const Edition& edition) {
  int failures = FailuresSoFar();
  for (int row = 1; row <= kHeight && FailuresSoFar() == failures; ++row) {
    ExpectRow(screen, row, row <= kUsageRows ? edition.rows[row - 1] : UsageRow{"", kBlank});
  }
  EXPECT_EQ(screen.Cursor().row, kUsageRows + 1);
  EXPECT_EQ(screen.Cursor().col, 1);
}

// What the program writes for one row when standard output is redirected.
void ExpectWrittenLine(const std::string& line, const UsageRow& expected) {
  if (expected.check == RowCheck::kWhole) {
    EXPECT_EQ(line, ToCp437(expected.text));
    return;
  }
  EXPECT_EQ(line.size(), static_cast<size_t>(kWidth));
  EXPECT_EQ(line.substr(0, ToCp437(expected.text).size()), ToCp437(expected.text));
  EXPECT_TRUE(EndsWithBracket(line));
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

int OpenReadOnly(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// Every test runs the program in an empty directory that is also drive C
// and the home of both data directories, so a run that strayed from the
// usage path would leave files behind.
class UsageTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/callink_usage_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const std::string& name : Entries()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  Launch UsageLaunch(const Edition& edition) const {
    Launch launch;
    launch.path = edition.path;
    launch.working_dir = dir_;
    launch.env = {"CALLINK_DRIVE_C=" + dir_, "MAX=C:\\", "MCMAIL=C:\\"};
    return launch;
  }

  // A file in the test directory holding `contents`.
  std::string MakeFile(const std::string& name, const std::string& contents) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(dir_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

  std::string dir_;
};

class UsageScreen : public UsageTest, public testing::WithParamInterface<Edition> {};

TEST_P(UsageScreen, ShowsTheScreenWaitsAndGivesTheTerminalBack) {
  PtyScreen screen(UsageLaunch(GetParam()));
  ASSERT_EQ(screen.error(), "");
  WaitsWithTheScreen(screen, GetParam());
  ASSERT_TRUE(screen.Running()) << "ended without a key";
  ExpectUsageScreen(screen, GetParam());
  EXPECT_EQ(StrayControlBytes(screen.Raw()), "");

  ASSERT_TRUE(screen.Send("x"));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  ExpectUsageScreen(screen, GetParam());
  EXPECT_EQ(StrayControlBytes(screen.Raw()), "");
  EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart()));
  EXPECT_TRUE(screen.PenIsReset());
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(Entries(), std::vector<std::string>{}) << "the usage path touched files";
}

TEST_P(UsageScreen, BlankOrMissingTaskNumberShowsIt) {
  const std::vector<std::string> tails[] = {{}, {"   "}, {"", " "}};
  for (const auto& args : tails) {
    SCOPED_TRACE("arguments: " + std::to_string(args.size()));
    Launch launch = UsageLaunch(GetParam());
    launch.args = args;
    launch.typed_ahead = "x";
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
    ExpectUsageScreen(screen, GetParam());
  }
}

// Nothing empties the keyboard before the wait: a key typed before the
// program started ends it once the screen is written.
TEST_P(UsageScreen, KeyTypedBeforeTheStartEndsTheWait) {
  Launch launch = UsageLaunch(GetParam());
  launch.typed_ahead = "x";
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  ExpectUsageScreen(screen, GetParam());
}

// Ctrl+Break has no effect during the wait, in the German edition (which
// watches for it) as in the base edition (which ignores it).
TEST_P(UsageScreen, BreakDuringTheWaitChangesNothing) {
  PtyScreen screen(UsageLaunch(GetParam()));
  ASSERT_EQ(screen.error(), "");
  ASSERT_TRUE(WaitsWithTheScreen(screen, GetParam()));
  screen.Signal(SIGINT);
  screen.PumpFor(kStillWaitingMs);
  ASSERT_TRUE(screen.Running()) << "the break ended the wait";
  ASSERT_TRUE(screen.Send("x"));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  for (int row = 1; row <= kHeight; ++row) {
    EXPECT_EQ(screen.RowText(row).find("Unterbrochen"), std::string::npos) << "row " << row;
  }
  ExpectUsageScreen(screen, GetParam());
}

TEST_P(UsageScreen, EndsAtOnceWhenStandardInputIsAnEmptyFile) {
  Launch launch = UsageLaunch(GetParam());
  launch.stdin_fd = OpenReadOnly(MakeFile("empty", ""));
  ASSERT_GE(launch.stdin_fd, 0);
  PtyScreen screen(launch);
  close(launch.stdin_fd);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  ExpectUsageScreen(screen, GetParam());  // and no message below it
}

// Redirected input is read a byte at a time: an open pipe holding nothing
// keeps the program waiting, with the screen shown, and one byte ends it.
TEST_P(UsageScreen, FirstByteOfRedirectedInputEndsTheWait) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  Launch launch = UsageLaunch(GetParam());
  launch.stdin_fd = pipe_fds[0];
  PtyScreen screen(launch);
  close(pipe_fds[0]);
  ASSERT_EQ(screen.error(), "");
  WaitsWithTheScreen(screen, GetParam());
  screen.PumpFor(kStillWaitingMs);
  ASSERT_TRUE(screen.Running()) << "ended with no input byte";
  {
    SCOPED_TRACE("while waiting for the byte");
    ExpectUsageScreen(screen, GetParam());
  }
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  close(pipe_fds[1]);
  ExpectUsageScreen(screen, GetParam());
}

TEST_P(UsageScreen, RedirectedOutputCarriesTheTextWithCrLfLineEnds) {
  std::string path = MakeFile("out", "");
  Launch launch = UsageLaunch(GetParam());
  launch.stdout_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(launch.stdout_fd, 0);
  launch.typed_ahead = "x";
  PtyScreen screen(launch);
  close(launch.stdout_fd);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  EXPECT_EQ(screen.Raw(), "") << "drew on the terminal";

  std::string written = FileContents(path);
  EXPECT_EQ(written.find('\0'), std::string::npos);
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
  std::vector<std::string> lines = SplitCrLf(written);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kUsageRows + 1)) << written;
  for (int row = 1; row <= kUsageRows; ++row) {
    SCOPED_TRACE("line " + std::to_string(row));
    ExpectWrittenLine(lines[row - 1], GetParam().rows[row - 1]);
  }
  EXPECT_EQ(lines.back(), "") << "text after the last line end";
}

// The terminal is given back on every way out, the signals that end the
// program among them.
TEST_P(UsageScreen, TerminationSignalsGiveTheTerminalBack) {
  const std::pair<int, const char*> ways_out[] = {{SIGTERM, "signal 15"}, {SIGHUP, "signal 1"}};
  for (const auto& [signal_number, status] : ways_out) {
    SCOPED_TRACE(status);
    PtyScreen screen(UsageLaunch(GetParam()));
    ASSERT_EQ(screen.error(), "");
    ASSERT_TRUE(WaitsWithTheScreen(screen, GetParam()));
    screen.Signal(signal_number);
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), status);
    EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart()));
    EXPECT_TRUE(screen.PenIsReset());
    EXPECT_TRUE(screen.CursorVisible());
  }
}

// Keys a PC keyboard does not report, and sequences nobody knows, are
// dropped: the wait goes on. (Which sequences those are is the key decoder's
// table; here one of each kind, typed one after another.)
TEST_P(UsageScreen, KeysAPcKeyboardDoesNotReportLeaveTheWaitRunning) {
  const char* const ignored[] = {"\x1b[1;5A", "\x1b[1;5B", "\x1b\x7f", "\x1b[99z"};
  PtyScreen screen(UsageLaunch(GetParam()));
  ASSERT_EQ(screen.error(), "");
  ASSERT_TRUE(WaitsWithTheScreen(screen, GetParam()));
  for (const char* bytes : ignored) ASSERT_TRUE(screen.Send(bytes));
  screen.PumpFor(kStillWaitingMs);
  ASSERT_TRUE(screen.Running()) << "an ignored key ended the wait";
  ASSERT_TRUE(screen.Send("x"));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  ExpectUsageScreen(screen, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Editions, UsageScreen, testing::Values(kBase, kGerman), EditionName);

struct Key {
  const char* name;
  const char* bytes;
};

const Key kEndingKeys[] = {
    {"x", "x"},         {"Enter", "\r"},       {"F1", "\x1bOP"},
    {"Up", "\x1b[A"},   {"Delete", "\x1b[3~"}, {"CtrlC", "\x03"},
    {"Escape", "\x1b"}, {"AltX", "\x1bx"},     {"ShiftF1", "\x1b[1;2P"},
};

void PrintTo(const Key& key, std::ostream* out) { *out << key.name; }

using EditionAndKey = std::tuple<Edition, Key>;

std::string EditionAndKeyName(const testing::TestParamInfo<EditionAndKey>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class UsageKey : public UsageTest, public testing::WithParamInterface<EditionAndKey> {
 protected:
  static const Edition& edition() { return std::get<0>(GetParam()); }
  static const Key& key() { return std::get<1>(GetParam()); }
};

class EndingKey : public UsageKey {};

TEST_P(EndingKey, EndsTheWait) {
  PtyScreen screen(UsageLaunch(edition()));
  ASSERT_EQ(screen.error(), "");
  ASSERT_TRUE(WaitsWithTheScreen(screen, edition()));
  ASSERT_TRUE(screen.Running());
  ASSERT_TRUE(screen.Send(key().bytes));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  ExpectUsageScreen(screen, edition());  // the key is not shown
}

INSTANTIATE_TEST_SUITE_P(Editions, EndingKey,
                         testing::Combine(testing::Values(kBase, kGerman),
                                          testing::ValuesIn(kEndingKeys)),
                         EditionAndKeyName);

}  // namespace
}  // namespace e2e
