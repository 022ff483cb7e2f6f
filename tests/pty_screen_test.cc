// The harness itself, run against /bin/sh: if it misread colours, lost
// output or let a child hang, every end-to-end test would be wrong with it.

#include "tests/pty_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/file_contents.h"

namespace e2e {
namespace {

Launch Shell(const std::string& script) {
  Launch launch;
  launch.path = "/bin/sh";
  launch.args = {"-c", script};
  return launch;
}

// The SGR sequence the programs send for a DOS colour pair.
std::string DosSgr(int fg, int bg) {
  // DOS 12 on 4 becomes "\\033[0;91;41m": 12 - 8 = 4 maps to ANSI 1, hence 91, and background 4
  // maps to 1, hence 41. The background must be 0 to 7. The backslash is doubled so that the
  // shell's printf, not the C++ compiler, makes the escape.
  static const int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg_code = fg < 8 ? 30 + kDosToAnsi[fg] : 90 + kDosToAnsi[fg - 8];
  return "\\033[0;" + std::to_string(fg_code) + ";" + std::to_string(40 + kDosToAnsi[bg]) + "m";
}

TEST(PtyScreen, ReadsEveryDosColourBack) {
  std::string script = "printf '";
  for (int colour = 0; colour < 16; ++colour) script += DosSgr(colour, colour % 8) + "X";
  script += "\\033[0;5;97;41mB\\033[0mD'";
  PtyScreen screen(Shell(script));
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  for (int colour = 0; colour < 16; ++colour) {
    Cell cell = screen.CellAt(1, colour + 1);
    EXPECT_EQ(cell.fg, colour) << "column " << colour + 1;
    EXPECT_EQ(cell.bg, colour % 8) << "column " << colour + 1;
    EXPECT_FALSE(cell.blink);
  }
  Cell blinking = screen.CellAt(1, 17);
  EXPECT_EQ(blinking.fg, 15);
  EXPECT_EQ(blinking.bg, 4);
  EXPECT_TRUE(blinking.blink);
  std::string runs;
  for (int colour = 0; colour < 16; ++colour) {
    runs += std::to_string(colour) + "/" + std::to_string(colour % 8) + "*1 ";
  }
  // The 16 pairs and the blinking B fill 17 columns; D and the 62 cells never written share the
  // default look, so the last run is 80 - 17 = 63.
  EXPECT_EQ(screen.ColourRuns(1), runs + "15/4+blink*1 d/d*63");
  EXPECT_EQ(screen.CellAt(1, 18).fg, kDefaultColour);
  EXPECT_EQ(screen.CellAt(1, 18).bg, kDefaultColour);
  EXPECT_TRUE(screen.PenIsReset());
}

TEST(PtyScreen, ReadsGlyphsCursorAndRawBytes) {
  PtyScreen screen(Shell("printf '\\342\\226\\240\\033[3;5Hab\\033[?25l'"));
  ASSERT_EQ(screen.error(), "");
  screen.WaitExit();
  EXPECT_EQ(screen.CellAt(1, 1).ch, U'\u25A0');
  // The text starts at column 5, so 4 + 2 + 74 = 80 cells, and the cursor ends up in column 7.
  EXPECT_EQ(screen.RowText(3), "    ab" + std::string(74, ' '));
  EXPECT_EQ(screen.Cursor().row, 3);
  EXPECT_EQ(screen.Cursor().col, 7);
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(screen.Raw(), "\xE2\x96\xA0\x1b[3;5Hab\x1b[?25l");
}

TEST(PtyScreen, GivesTheChildOnlyTheEnvironmentPassed) {
  Launch launch = Shell("printf '%s|%s|%s|' \"$TERM\" \"$FOO\" \"$HOME\"; pwd; exit 3");
  launch.env = {"FOO=bar"};
  launch.working_dir = "/tmp";
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 3");
  // Nothing stands between the last two bars because HOME is not handed on from the test's
  // environment.
  EXPECT_EQ(screen.RowText(1).substr(0, 24), "xterm-256color|bar||/tmp");
}

TEST(PtyScreen, SetsTheTerminalSizeOrReportsAnother) {
  struct SizeCase {
    int rows, cols, reported_rows, reported_cols;
    const char* shown;
  };
  // Zeros report the picture's own size. The second case reports the largest number a 16-bit size
  // field holds, while the picture must stay 80 columns wide.
  const SizeCase cases[] = {{30, 100, 0, 0, "30 100 "}, {25, 80, 65535, 65535, "65535 65535 "}};
  for (const SizeCase& c : cases) {
    Launch launch = Shell("stty size");
    launch.rows = c.rows;
    launch.cols = c.cols;
    launch.reported_rows = c.reported_rows;
    launch.reported_cols = c.reported_cols;
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    screen.WaitExit();
    EXPECT_EQ(screen.RowText(1).substr(0, std::string(c.shown).size()), c.shown);
    EXPECT_EQ(screen.RowText(1).size(), static_cast<size_t>(c.cols));
  }
}

TEST(PtyScreen, ResizeBlanksThePictureAndTellsTheProgram) {
  PtyScreen screen(
      Shell("trap 'stty size; exit 0' WINCH; printf old; while :; do sleep 0.05; done"));
  ASSERT_EQ(screen.error(), "");
  // The script sets its trap before it prints, so seeing "old" shows that the trap is in place. A
  // SIGWINCH before that would be ignored by default and the loop would never end.
  ASSERT_TRUE(screen.WaitForText("old"));
  ASSERT_EQ(screen.RowText(1).substr(0, 4), "old ");
  ASSERT_TRUE(screen.Resize(30, 100));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  EXPECT_EQ(screen.RowText(1), "30 100" + std::string(94, ' '));
}

TEST(PtyScreen, DeliversTypedKeys) {
  PtyScreen screen(Shell("stty raw -echo; printf ready; read line; printf \"got:$line\""));
  ASSERT_EQ(screen.error(), "");
  // "ready" comes after stty, so by then echo is off; otherwise the typed abc would appear between
  // "ready" and "got:".
  ASSERT_TRUE(screen.WaitForText("ready"));
  ASSERT_TRUE(screen.Send("abc\n"));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  EXPECT_EQ(screen.RowText(1).substr(0, 14), "readygot:abc  ");
}

TEST(PtyScreen, KeepsTypedAheadKeysForTheChild) {
  Launch launch = Shell("read line; printf \"got:$line\"");
  launch.typed_ahead = "hi\n";
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  // Had the terminal echoed the keys, row 1 would begin with "hi" instead.
  EXPECT_EQ(screen.RowText(1).substr(0, 8), "got:hi  ");
}

TEST(PtyScreen, SeesModesTheChildLeavesChanged) {
  PtyScreen changed(Shell("stty raw -echo"));
  PtyScreen untouched(Shell("true"));
  ASSERT_EQ(changed.error(), "");
  ASSERT_EQ(untouched.error(), "");
  changed.WaitExit();
  untouched.WaitExit();
  EXPECT_FALSE(SameModes(changed.Modes(), changed.ModesAtStart()));
  EXPECT_TRUE(SameModes(untouched.Modes(), untouched.ModesAtStart()));
}

TEST(PtyScreen, RedirectsStandardHandles) {
  char path[] = "/tmp/pty_screen_test_XXXXXX";
  int out = mkostemp(path, O_CLOEXEC);
  ASSERT_GE(out, 0);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  Launch launch = Shell("cat; printf done");
  launch.stdin_fd = in;
  launch.stdout_fd = out;
  {
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
    // Standard error is still the terminal, so an empty Raw() also shows that neither command
    // complained.
    EXPECT_EQ(screen.Raw(), "");
  }
  close(in);
  close(out);
  EXPECT_EQ(FileContents(path), "done");
  unlink(path);
}

TEST(PtyScreen, ReportsSignalsAndKillsWhatOutlivesTheTest) {
  pid_t pid;
  {
    // exec puts sleep in the shell's place, so pid() is sleep itself and a signal reaches it
    // directly.
    PtyScreen screen(Shell("exec sleep 30"));
    ASSERT_EQ(screen.error(), "");
    pid = screen.pid();
    EXPECT_EQ(DescribeStatus(screen.WaitExit(200)), "still running");
    EXPECT_TRUE(screen.Running());
  }
  // Signal 0 only asks whether the process exists. An ended child that nobody had reaped would
  // still count as existing, so this checks the reaping as well as the kill.
  EXPECT_NE(kill(pid, 0), 0) << "the child outlived its harness";

  PtyScreen interrupted(Shell("exec sleep 30"));
  interrupted.PumpFor(100);
  interrupted.Signal(SIGINT);
  EXPECT_EQ(DescribeStatus(interrupted.WaitExit()), "signal 2");
}

TEST(PtyScreen, ReportsAProgramThatCannotStart) {
  Launch launch;
  launch.path = "/nonexistent/program";
  PtyScreen screen(launch);
  // The errno of the failed execve has come back through the pipe by the time the constructor
  // returns, so no wait is needed here.
  EXPECT_NE(screen.error(), "");
  EXPECT_FALSE(screen.Running());
}

TEST(StrayControlBytes, FindsControlsOutsideCsiSequences) {
  struct Case {
    std::string output;
    std::string found;
  };
  // In the first case the bytes 0xE2 0x94 0x80 form a box-drawing character: 0x80 counts as a C1
  // control only after 0xC2. Some literals are split because a hex escape takes in every hex digit
  // after it, so "\x1b7" in one piece would be read as a single, too large number.
  const Case cases[] = {
      {"\x1b[0;93;44m\x1b[?25hA\xE2\x94\x80", ""},
      {"A\r\nB", "byte 0x0D at 1; byte 0x0A at 2; "},
      {"\x1b[0;93", "escape not forming a CSI sequence at 0; "},
      {"\x1b"
       "7",
       "escape not forming a CSI sequence at 0; "},
      {"a\x7f\x07", "byte 0x7F at 1; byte 0x07 at 2; "},
      {"\xC2\x9B"
       "2J",
       "C1 control at 0; "},
  };
  for (const Case& c : cases) EXPECT_EQ(StrayControlBytes(c.output), c.found) << c.output;
}

}  // namespace
}  // namespace e2e
