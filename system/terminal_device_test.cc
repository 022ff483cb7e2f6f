#include "system/terminal_device.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_device.h"

namespace {

struct VisibleCase {
  const char* what;
  int terminal_width, terminal_height;
  int cursor_row, cursor_col;
  int width, height;
  int shown_row, shown_col;
};

// Every cell of an 80 x 25 grid distinct, so a cell taken from the wrong
// place shows.
void FillDistinct(Console& console) {
  for (int row = 1; row <= console.height; ++row) {
    for (int col = 1; col <= console.width; ++col) {
      CellAt(console, row, col) =
          Cell{static_cast<uint8_t>(row * 7 + col), static_cast<uint8_t>(row)};
    }
  }
}

TEST(VisiblePart, TopLeftCellsAndTheCursorOnTheNearestOfThem) {
  const VisibleCase cases[] = {
      {"the whole grid", 80, 25, 5, 9, 80, 25, 5, 9},
      {"a larger terminal shows the grid", 132, 43, 17, 1, 80, 25, 17, 1},
      {"a pending wrap shows in the last column", 80, 25, 2, 81, 80, 25, 2, 80},
      {"a short terminal, cursor below it", 80, 3, 5, 1, 80, 3, 3, 1},
      {"a narrow terminal, cursor right of it", 42, 25, 4, 60, 42, 25, 4, 42},
      {"cursor inside a small terminal", 42, 3, 2, 10, 42, 3, 2, 10},
      {"a terminal of one cell", 1, 1, 25, 80, 1, 1, 1, 1},
  };
  for (const VisibleCase& c : cases) {
    ConsoleFixture f(kBaseEdition);
    FillDistinct(f.console);
    f.console.row = c.cursor_row;
    f.console.col = c.cursor_col;
    const host::ScreenImage image = VisiblePart(f.console, c.terminal_width, c.terminal_height);
    EXPECT_EQ(image.width, c.width) << c.what;
    EXPECT_EQ(image.height, c.height) << c.what;
    ASSERT_EQ(image.cells.size(), static_cast<size_t>(c.width * c.height)) << c.what;
    for (int row = 1; row <= c.height; ++row) {
      for (int col = 1; col <= c.width; ++col) {
        const size_t index = (static_cast<size_t>(row - 1) * static_cast<size_t>(c.width)) +
                             static_cast<size_t>(col - 1);
        const host::ScreenCell& shown = image.cells[index];
        ASSERT_EQ(shown.ch, CellAt(f.console, row, col).ch) << c.what << " " << row << "," << col;
        ASSERT_EQ(shown.attr, CellAt(f.console, row, col).attr) << c.what;
      }
    }
    EXPECT_EQ(image.cursor_row, c.shown_row) << c.what;
    EXPECT_EQ(image.cursor_col, c.shown_col) << c.what;
  }
}

}  // namespace
