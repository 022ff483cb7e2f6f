#include "system/console.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_device.h"

namespace {

struct ColourCase {
  int fg, bg;
  uint8_t attr;
};

// The expected byte is the foreground modulo 16, plus 16 times the background modulo 8, plus 0x80
// for a foreground of 16 or more. So 20 on 0 is 4 + 0x80 = 0x84, and 7 on 9 takes background 1 and
// gives 0x17.
TEST(ConsoleColours, AttributeFromForegroundAndBackground) {
  const ColourCase cases[] = {
      {7, 0, 0x07}, {14, 1, 0x1E}, {15, 1, 0x1F}, {7, 9, 0x17}, {20, 0, 0x84}, {31, 15, 0xFF},
  };
  for (const ColourCase& c : cases)
    EXPECT_EQ(AttributeFor(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
}

TEST(ConsoleColours, OutOfRangeFailsWithIllegalFunctionCallAndChangesNothing) {
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  // Starting from 0x1E and not the initial 7 means a refused call that reset the colours would be
  // noticed, as well as one that applied them in part.
  EXPECT_TRUE(SetColours(f.console, 14, 1).Ok());
  const std::optional<int> none;
  const std::pair<std::optional<int>, std::optional<int>> bad[] = {
      {32, 0}, {0, 16}, {-1, 0}, {none, none}};
  for (const auto& [fg, bg] : bad) {
    const Status set = SetColours(f.console, fg, bg);
    ASSERT_FALSE(set.Ok());
    EXPECT_EQ(set.Error().error, errors::kIllegalFunctionCall);
    EXPECT_EQ(set.Error().site, FailSite::kSetColours);
    EXPECT_EQ(f.console.attr, 0x1E);
  }
  EXPECT_TRUE(SetColours(f.console, std::nullopt, 2).Ok());  // one argument left out is fine
  EXPECT_EQ(f.console.attr, 0x2E);
}

struct GridCase {
  int terminal_width, terminal_height;
  int width, height;
};

// The grid follows the terminal but never drops below the 80 x 25 the texts
// are laid out for, nor grows past its bound, whatever the terminal reports.
TEST(ConsoleGrid, SizeFollowsTheTerminalWithinItsBounds) {
  // Each side is bounded on its own: 300 x 10 is cut to 255 across and raised to 25 down. Zero and
  // negative sizes get the minimum like any other small one.
  const GridCase cases[] = {
      {80, 25, 80, 25},   {132, 43, 132, 43},   {80, 3, 80, 25},
      {42, 25, 80, 25},   {0, 0, 80, 25},       {-1, -1, 80, 25},
      {300, 10, 255, 25}, {100, 255, 100, 255}, {65535, 65535, 255, 255},
  };
  for (const GridCase& c : cases) {
    Console console;
    ConsoleInit(console, c.terminal_width, c.terminal_height, false, nullptr);
    EXPECT_EQ(console.width, c.width) << c.terminal_width << " x " << c.terminal_height;
    EXPECT_EQ(console.height, c.height) << c.terminal_width << " x " << c.terminal_height;
    EXPECT_EQ(console.cells.size(), static_cast<size_t>(c.width * c.height));
  }
}

TEST(ConsoleCursor, RangeChecks) {
  ConsoleFixture f(kBaseEdition, true, true);
  EXPECT_TRUE(PlaceCursor(f.console, 25, 80).Ok());
  EXPECT_EQ(f.console.row, 25);
  EXPECT_TRUE(PlaceCursor(f.console, std::nullopt, 3).Ok());
  EXPECT_EQ(f.console.row, 25);
  EXPECT_EQ(f.console.col, 3);
  // The last two pairs join a good row to a bad column. Row 25 must still stand afterwards, so the
  // row may not be stored before the column is checked. Column 81 can be reached by writing, as
  // the pending wrap, but not asked for.
  const std::pair<int, int> bad[] = {{26, 1}, {0, 1}, {1, 0}, {1, 81}};
  for (const auto& [row, col] : bad) {
    const Status placed = PlaceCursor(f.console, row, col);
    ASSERT_FALSE(placed.Ok()) << row << "," << col;
    EXPECT_EQ(placed.Error().error, errors::kIllegalFunctionCall);
    EXPECT_EQ(placed.Error().site, FailSite::kPlaceCursor);
    EXPECT_EQ(f.console.row, 25);
  }
}

TEST(ConsoleClear, BlanksEveryRowInTheCurrentColours) {
  ConsoleFixture f(kBaseEdition);
  WriteText(f.console, "junk", true);
  EXPECT_TRUE(SetColours(f.console, 14, 1).Ok());
  ClearScreen(f.console);
  for (const Cell& cell : f.console.cells) {
    EXPECT_EQ(cell.ch, ' ');
    EXPECT_EQ(cell.attr, 0x1E);
  }
  EXPECT_EQ(f.console.row, 1);
  EXPECT_EQ(f.console.col, 1);
}

// One write and the cursor it leaves. An end_col of 81 is the pending wrap: the row is full and
// the cursor has not moved down yet.
struct WriteCase {
  const char* what;
  int row, col;
  std::string text;
  bool line_end;
  int end_row, end_col;
};

// A text too long for the rest of the row starts on a new one, unless the cursor is at column 1.
// From row 3 column 2, 80 bytes go to row 4, fill it, and the line end gives row 5. From column 1
// they fill row 3 and the line end gives row 4: a pending wrap and a line end together make one
// step down. Bytes 28 and 31 do not leave row 24, the last of the text window.
TEST(ConsoleWrite, CursorFollowsTheByteAndRowFitRules) {
  const std::string eighty(80, 'x');
  const WriteCase cases[] = {
      {"80 bytes and a line end fill one row", 3, 1, eighty, true, 4, 1},
      {"80 bytes from column 2 start a new row", 3, 2, eighty, true, 5, 1},
      {"36 bytes from column 9 stay in the row", 2, 9, std::string(36, 'y'), false, 2, 45},
      {"81 bytes wrap their last byte", 3, 1, eighty + "z", false, 4, 2},
      {"80 bytes leave the pending wrap", 3, 1, eighty, false, 3, 81},
      {"a text of exactly the free width stays", 3, 71, std::string(10, 'x'), false, 3, 81},
      {"CR starts the next row", 1, 1, "AB\rCD", false, 2, 3},
      {"LF likewise", 1, 1, "AB\nCD", false, 2, 3},
      {"tab from column 1 goes to 9", 1, 1, "\t", false, 1, 9},
      {"tab from column 9 goes to 17", 1, 9, "\t", false, 1, 17},
      {"byte 11 homes the cursor", 5, 5, "\x0b", false, 1, 1},
      {"byte 28 at the last column wraps", 3, 80, "\x1c", false, 4, 1},
      {"byte 28 on row 24 at the last column stays", 24, 80, "\x1c", false, 24, 80},
      {"byte 29 at column 1 goes up", 3, 1, "\x1d", false, 2, 80},
      {"byte 29 on row 1 column 1 stays", 1, 1, "\x1d", false, 1, 1},
      {"byte 30 stops at row 1", 1, 4, "\x1e", false, 1, 4},
      {"byte 31 stops at row 24", 24, 4, "\x1f", false, 24, 4},
      {"NUL takes a cell", 1, 1, std::string("A\0B", 3), false, 1, 4},
      {"bell takes no cell", 1, 1, "A\aB", false, 1, 3},
  };
  for (const WriteCase& c : cases) {
    ConsoleFixture f(kBaseEdition);
    EXPECT_TRUE(PlaceCursor(f.console, c.row, c.col <= 80 ? c.col : 80).Ok());
    WriteText(f.console, c.text, c.line_end);
    EXPECT_EQ(f.console.row, c.end_row) << c.what;
    EXPECT_EQ(f.console.col, c.end_col) << c.what;
  }
}

TEST(ConsoleWrite, CellsKeepBytesAndTheAttributeOfTheirWrite) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(SetColours(f.console, 14, 1).Ok());
  // The explicit length keeps the NUL and the byte after it; a string built from the bare literal
  // would stop at the NUL.
  WriteText(f.console, std::string("A\0\x1b", 3), false);
  EXPECT_EQ(CellAt(f.console, 1, 1).ch, 'A');
  EXPECT_EQ(CellAt(f.console, 1, 2).ch, 0);
  EXPECT_EQ(CellAt(f.console, 1, 3).ch, 0x1B);
  EXPECT_EQ(CellAt(f.console, 1, 3).attr, 0x1E);
  EXPECT_EQ(CellAt(f.console, 1, 4).attr, 0x07);  // the rest keeps the clear's
}

TEST(ConsoleWrite, BellDrawsFirstThenBeeps) {
  ConsoleFixture f(kBaseEdition);
  WriteText(f.console, "\a", false);
  EXPECT_EQ(f.device.beeps, 1);
  // One draw must already have happened when the beep comes, so text written ahead of a bell is on
  // the screen when it sounds.
  EXPECT_EQ(f.device.draws_before_beep, 1);
}

TEST(ConsoleWrite, FormFeedClearsAndRestartsAtTheTop) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(PlaceCursor(f.console, 5, 5).Ok());
  WriteText(f.console, "AB\fCD", false);
  EXPECT_EQ(f.Row(5).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(f.Row(1).substr(0, 3), "CD ");
}

TEST(ConsoleWrite, PendingWrapWrapsOnTheNextCharacterOnly) {
  ConsoleFixture f(kBaseEdition);
  WriteText(f.console, std::string(80, 'a'), false);
  EXPECT_EQ(f.console.col, 81);
  WriteText(f.console, "b", false);
  EXPECT_EQ(f.Row(2)[0], 'b');
}

TEST(ConsoleScroll, LineEndOnTheLastWindowRowScrollsRowsOneTo24Only) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(PlaceCursor(f.console, 1, 1).Ok());
  WriteText(f.console, "first", false);
  EXPECT_TRUE(PlaceCursor(f.console, 2, 1).Ok());
  WriteText(f.console, "second", false);
  EXPECT_TRUE(PlaceCursor(f.console, 25, 1).Ok());
  WriteText(f.console, "bottom", false);
  // Set before the scroll so that the blank row it brings in can be told from the initial 0x07:
  // that row takes the colours current at the time, 15 on 1 = 0x1F.
  EXPECT_TRUE(SetColours(f.console, 15, 1).Ok());
  EXPECT_TRUE(PlaceCursor(f.console, 24, 1).Ok());
  WriteText(f.console, "last", true);
  EXPECT_EQ(f.Row(1).substr(0, 6), "second");
  EXPECT_EQ(f.Row(23).substr(0, 4), "last");
  EXPECT_EQ(f.Row(24), std::string(80, ' '));
  EXPECT_EQ(CellAt(f.console, 24, 1).attr, 0x1F);
  EXPECT_EQ(f.Row(25).substr(0, 6), "bottom");
  EXPECT_EQ(f.console.row, 24);
  EXPECT_EQ(f.console.col, 1);
}

TEST(ConsoleScroll, LineEndOnTheBottomRowScrollsTheWindowNotTheBottomRow) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(PlaceCursor(f.console, 25, 1).Ok());
  WriteText(f.console, "bottom", true);
  EXPECT_EQ(f.Row(25).substr(0, 6), "bottom");
  EXPECT_EQ(f.console.row, 24);
}

struct StreamCase {
  const char* what;
  std::vector<std::pair<std::string, bool>> writes;
  std::string out;
};

// With no grid, the row fit goes by the counted stream column. After 70 bytes it is 71, and 20
// more would pass column 80, so CR LF comes first. In the tab case 8 bytes give column 9, the tab
// goes to 17 and 63 bytes reach 80, where "dd" no longer fits; a tab counted as one column would
// leave room. Dropped NULs add nothing, so 60 and 20 bytes fill the row without a break.
TEST(ConsoleRedirected, BytesReachStandardOutputByTheStreamRules) {
  const StreamCase cases[] = {
      {"text and line end", {{"AB", true}}, "AB\r\n"},
      {"NUL dropped", {{std::string("A\0B", 3), false}}, "AB"},
      {"NUL padding dropped, inside and at the end",
       {{std::string("A\0\0B\0\0", 6), true}},
       "AB\r\n"},
      {"a field of NULs only", {{std::string(36, '\0'), true}}, "\r\n"},
      {"NULs before a CR", {{std::string("A\0\0\r", 4), false}, {"B", false}}, "A\r\nB"},
      {"LF and CR each become CR LF", {{"A\nB\rC", false}}, "A\r\nB\r\nC"},
      {"control bytes pass", {{"\x1b[2J\a", false}}, "\x1b[2J\a"},
      {"row fit counts the stream column",
       {{std::string(70, 'a'), false}, {std::string(20, 'b'), false}},
       std::string(70, 'a') + "\r\n" + std::string(20, 'b')},
      {"a CR resets the column",
       {{std::string(70, 'a') + "\r", false}, {std::string(20, 'b'), false}},
       std::string(70, 'a') + "\r\n" + std::string(20, 'b')},
      {"dropped NULs do not count",
       {{std::string(60, 'a') + std::string(30, '\0'), false}, {std::string(20, 'b'), false}},
       std::string(60, 'a') + std::string(20, 'b')},
      {"tab moves the stream column to the next stop past 8",
       {{std::string(8, 'a') + "\t" + std::string(63, 'c'), false}, {"dd", false}},
       std::string(8, 'a') + "\t" + std::string(63, 'c') + "\r\ndd"},
  };
  for (const StreamCase& c : cases) {
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    for (const auto& [text, line_end] : c.writes) WriteText(f.console, text, line_end);
    EXPECT_EQ(f.device.out, c.out) << c.what;
    EXPECT_EQ(f.device.draws, 0) << c.what;
  }
}

TEST(ConsoleDirect, TeletypeKeepsTheCellAttributeAndMakesOneNewLinePerCrLf) {
  ConsoleFixture f(kBaseEdition);
  EXPECT_TRUE(SetColours(f.console, 14, 1).Ok());
  ClearScreen(f.console);
  EXPECT_TRUE(PlaceCursor(f.console, 5, 1).Ok());
  // The current colours now differ from those in the cells: teletype output must leave the 0x1E it
  // finds and not write 0x07.
  EXPECT_TRUE(SetColours(f.console, 7, 0).Ok());
  DirectOutput(f.console, "\r\nXY\r\n");
  EXPECT_EQ(f.Row(6).substr(0, 3), "XY ");
  EXPECT_EQ(CellAt(f.console, 6, 1).attr, 0x1E);
  EXPECT_EQ(f.console.row, 7);
  EXPECT_EQ(f.console.col, 1);
  DirectOutput(f.console, std::string(81, 'r'));  // runs on into the next row
  EXPECT_EQ(f.console.row, 8);
  EXPECT_EQ(f.console.col, 2);
}

TEST(ConsoleDirect, RedirectedBytesGoOutUntranslated) {
  ConsoleFixture f(kBaseEdition, true, true);
  // The NUL and the lone LF are bytes WriteText would change: it drops the first and turns the
  // second into CR LF.
  DirectOutput(f.console, std::string("\r\nA\0\n", 5));
  EXPECT_EQ(f.device.out, std::string("\r\nA\0\n", 5));
}

TEST(ConsoleKeys, WaitGivesEachKeyWholeAndTheEndOfInput) {
  ConsoleFixture f(kBaseEdition, true, true);
  f.device.keys = {"x", std::string("\0;", 2)};
  EXPECT_EQ(WaitForKey(f.console).key, "x");
  const host::KeyRead scan = WaitForKey(f.console);
  EXPECT_EQ(scan.key, std::string("\0;", 2));
  EXPECT_FALSE(scan.end_of_input);
  f.device.end_of_input = true;
  EXPECT_TRUE(WaitForKey(f.console).end_of_input);
  EXPECT_EQ(f.device.out, "");  // no message
}

TEST(ConsoleKeys, WaitDrawsBeforeBlocking) {
  ConsoleFixture f(kBaseEdition);
  // Each empty entry is a poll that finds no key, so "k" comes on the third poll, after two waits.
  // Three draws mean the screen is shown again after each wait, not just once at the start.
  f.device.keys = {"", "", "k"};
  EXPECT_EQ(WaitForKey(f.console).key, "k");
  EXPECT_EQ(f.device.waits, 2);
  EXPECT_EQ(f.device.draws, 3);
}

}  // namespace
