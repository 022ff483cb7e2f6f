// Terminals of every size. The grid is never smaller than 80 x 25 and never
// larger than its bound; a terminal shows the grid's top-left part, drawn
// only within its own edges; a terminal resized while a program waits is
// drawn again in full. What the terminal should show is taken from a run of
// the same program on an 80 x 25 terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"

namespace e2e {
namespace {

constexpr int kDosRows = 25;
constexpr int kDosCols = 80;
constexpr int kGridBound = 255;
constexpr size_t kRecordBeforeStamps = 178;

struct Program {
  const char* path;
  const char* city_label;
};

const Program kPrograms[] = {{CallinkPath(), "Citta`: "}, {CallinkdPath(), "Stadt : "}};

const std::string kCaller = LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100");

struct Size {
  int rows;
  int cols;
};

Launch InTerminal(const char* path, const Board& board, Size size, bool usage = false) {
  Launch launch;
  launch.path = path;
  if (!usage) launch.args = {"01"};
  launch.env = board.Environment();
  launch.working_dir = board.root();
  launch.rows = size.rows;
  launch.cols = size.cols;
  return launch;
}

bool SameCell(const Cell& a, const Cell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

// What a cell of a terminal should show: the 80 x 25 run's cell, a blank
// grid cell (7 on 0) further in the grid, the terminal's own blank past it.
Cell Expected(const PtyScreen& reference, int row, int col, Size grid) {
  if (row <= kDosRows && col <= kDosCols) return reference.CellAt(row, col);
  if (row <= grid.rows && col <= grid.cols) return Cell{U' ', 7, 0, false};
  return Cell{};
}

// The first wrong cell of each row of a terminal of `size`; empty when it
// shows what it should.
std::string Differences(const PtyScreen& screen, const PtyScreen& reference, Size size, Size grid) {
  std::string found;
  for (int row = 1; row <= size.rows; ++row) {
    for (int col = 1; col <= size.cols; ++col) {
      const Cell want = Expected(reference, row, col, grid);
      const Cell got = screen.CellAt(row, col);
      if (SameCell(want, got)) continue;
      found += "row " + std::to_string(row) + " col " + std::to_string(col) + ": U+" +
               std::to_string(static_cast<int>(got.ch)) + " " + std::to_string(got.fg) + "/" +
               std::to_string(got.bg) + ", want U+" + std::to_string(static_cast<int>(want.ch)) +
               " " + std::to_string(want.fg) + "/" + std::to_string(want.bg) + "\n";
      break;
    }
  }
  return found;
}

// The largest row and column the program placed the cursor at (ESC[r;cH).
Size LargestPlacement(const std::string& raw) {
  Size largest{0, 0};
  for (size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 1)) {
    const size_t semicolon = raw.find_first_not_of("0123456789", at + 2);
    if (semicolon == std::string::npos || raw[semicolon] != ';' || semicolon == at + 2) continue;
    const size_t end = raw.find_first_not_of("0123456789", semicolon + 1);
    if (end == std::string::npos || raw[end] != 'H') continue;
    largest.rows = std::max(largest.rows, std::stoi(raw.substr(at + 2, semicolon - at - 2)));
    largest.cols = std::max(largest.cols, std::stoi(raw.substr(semicolon + 1, end - semicolon)));
  }
  return largest;
}

void ExpectWithinEdges(const PtyScreen& screen, Size size) {
  const Size largest = LargestPlacement(screen.Raw());
  EXPECT_LE(largest.rows, size.rows);
  EXPECT_LE(largest.cols, size.cols);
  EXPECT_EQ(StrayControlBytes(screen.Raw()), "");
}

void ExpectCursor(const PtyScreen& screen, int row, int col) {
  EXPECT_EQ(screen.Cursor().row, row);
  EXPECT_EQ(screen.Cursor().col, col);
}

// A finished run of `program 01` on an 80 x 25 terminal and its record.
struct Reference {
  explicit Reference(const Program& program) {
    board.Write("MAX/LASTUS01.BBS", kCaller);
    screen = std::make_unique<PtyScreen>(InTerminal(program.path, board, {kDosRows, kDosCols}));
    status = screen->WaitExit();
    record = board.Read("MCMAIL/MCMAIL1.INH");
  }
  Board board;
  std::unique_ptr<PtyScreen> screen;
  int status = 0;
  std::string record;
};

// Runs `program 01` on a terminal of `size` (reporting `reported` to the
// program when that is given) and checks the record and the picture against
// the 80 x 25 run.
void ExpectRunLikeTheDosScreen(const Program& program, Size size, Size grid,
                               Size reported = {0, 0}) {
  const Reference reference(program);
  ASSERT_EQ(reference.screen->error(), "");
  ASSERT_EQ(DescribeStatus(reference.status), "exit 0");
  ASSERT_EQ(reference.record.size(), kRecord);

  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  Launch launch = InTerminal(program.path, board, size);
  launch.reported_rows = reported.rows;
  launch.reported_cols = reported.cols;
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
  const std::string record = board.Read("MCMAIL/MCMAIL1.INH");
  ASSERT_EQ(record.size(), kRecord);
  EXPECT_EQ(record.substr(0, kRecordBeforeStamps), reference.record.substr(0, kRecordBeforeStamps));

  EXPECT_EQ(screen.RowText(2).substr(0, 12), std::string(program.city_label) + "ROME");
  EXPECT_EQ(Differences(screen, *reference.screen, size, grid), "");
  ExpectCursor(screen, std::min(reference.screen->Cursor().row, size.rows),
               std::min(reference.screen->Cursor().col, size.cols));
  ExpectWithinEdges(screen, size);
}

// Too few rows for the German summary's fourth cursor place, too few
// columns for a label and a 36-byte field: the grid stays 80 x 25, the
// terminal shows its top-left part, and the record is written whole.
TEST(SmallTerminal, WritesTheRecordAndShowsTheSummarysTopLeft) {
  const Size sizes[] = {{3, 80}, {25, 42}};
  for (const Program& program : kPrograms) {
    for (const Size size : sizes) {
      SCOPED_TRACE(std::string(program.path) + " on " + std::to_string(size.cols) + " x " +
                   std::to_string(size.rows));
      ExpectRunLikeTheDosScreen(program, size, {kDosRows, kDosCols});
    }
  }
}

// A terminal that claims 65535 x 65535 gets a grid of the bound: the picture
// here is the bound's size, so every cell the program may draw can be read.
TEST(HugeTerminal, ReportedSizeIsBoundedAndTheRunEnds) {
  const Size bound{kGridBound, kGridBound};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    ExpectRunLikeTheDosScreen(program, bound, bound, {65535, 65535});
  }
}

// While the usage screen waits for its key, each resize blanks the picture
// (as a terminal that clears on a resize does) and the program must draw its
// visible part again, at the new size, from the grid that kept its size.
TEST(ResizedTerminal, UsageScreenIsDrawnAgainInFullAtEachNewSize) {
  const Size dos{kDosRows, kDosCols};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    Board board;
    Launch finished = InTerminal(program.path, board, dos, true);
    finished.typed_ahead = "x";
    PtyScreen reference(finished);
    ASSERT_EQ(DescribeStatus(reference.WaitExit()), "exit 0");

    Size size{20, 60};
    PtyScreen screen(InTerminal(program.path, board, size, true));
    ASSERT_EQ(screen.error(), "");
    // Until it shows what it should: a picture never drawn in full fails at
    // the deadline with the expectations below.
    auto shows = [&](int cursor_row) {
      return screen.PumpUntil([&] {
        return Differences(screen, reference, size, dos).empty() &&
               screen.Cursor().row == cursor_row && screen.Cursor().col == 1;
      });
    };
    shows(17);
    ASSERT_TRUE(screen.Running());
    EXPECT_EQ(Differences(screen, reference, size, dos), "");
    ExpectCursor(screen, 17, 1);

    // Larger than the grid, smaller than the cursor's row, back to 80 x 25.
    const std::pair<Size, int> resizes[] = {{{30, 100}, 17}, {{10, 40}, 10}, {{25, 80}, 17}};
    for (const auto& [new_size, cursor_row] : resizes) {
      SCOPED_TRACE(std::to_string(new_size.cols) + " x " + std::to_string(new_size.rows));
      size = new_size;
      ASSERT_TRUE(screen.Resize(size.rows, size.cols));
      shows(cursor_row);
      ASSERT_TRUE(screen.Running()) << "a resize ended the wait";
      EXPECT_EQ(Differences(screen, reference, size, dos), "");
      ExpectCursor(screen, cursor_row, 1);
    }
    ASSERT_TRUE(screen.Send("x"));
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
    EXPECT_EQ(Differences(screen, reference, size, dos), "");
    EXPECT_TRUE(screen.PenIsReset());
  }
}

}  // namespace
}  // namespace e2e
