// Drives the console's byte interpreter with arbitrary text and draws the
// grid with the terminal renderer, first in full and then as differences,
// into a strict terminal model that must end up showing the part of the grid
// that fits it; the model's size changes as a resized terminal's would.
//
// Input: one mode byte (bit 0 redirected output, bit 1 German edition), then
// operations: an operation byte, and for the text operations a length byte
// and that many bytes of text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/terminal_model.h"
#include "host/screen.h"
#include "run/editions.h"
#include "system/console.h"
#include "system/terminal_device.h"
#include "tests/fakes/fake_device.h"

namespace {

using fuzz::Require;

constexpr int kWidth = 80;
constexpr int kHeight = 25;
// Terminal sizes tried: from a single cell to larger than the grid.
constexpr int kMaxTerminalWidth = 120;
constexpr int kMaxTerminalHeight = 40;

// The input taken from the front; missing bytes read as 0.
struct Input {
  std::string_view rest;

  uint8_t Byte() {
    if (rest.empty()) return 0;
    const auto byte = static_cast<uint8_t>(rest.front());
    rest.remove_prefix(1);
    return byte;
  }

  std::string_view Text() {
    const std::string_view text = rest.substr(0, Byte());
    rest.remove_prefix(text.size());
    return text;
  }
};

// What the terminal shows, kept across draws like the terminal device does.
// The terminal may be smaller or larger than the grid and may change its
// size; after a change its contents are not known (a resize may clear or
// reflow it), so the model starts afresh and the next draw must be full.
struct Screen {
  int width = kWidth;
  int height = kHeight;
  fuzz::TerminalModel terminal{kWidth, kHeight};
  std::optional<host::ScreenImage> shown;

  void Draw(const Console& console) {
    host::ScreenImage image = VisiblePart(console, width, height);
    terminal.Apply(shown ? host::RenderDiff(&*shown, image) : host::RenderFull(image));
    terminal.ExpectShows(image);
    shown = std::move(image);
  }

  void Resize(int new_width, int new_height) {
    width = new_width;
    height = new_height;
    terminal = fuzz::TerminalModel(width, height);
    shown.reset();
  }

  // The last frame, drawn as a difference and from nothing, then the end
  // sequence at the cursor the frame shows.
  void End(const Console& console) {
    Draw(console);
    fuzz::TerminalModel fresh(width, height);
    fresh.Apply(host::RenderFull(*shown));
    fresh.ExpectShows(*shown);
    terminal.Apply(host::RenderEnd(shown->cursor_row, shown->cursor_col));
  }
};

void RequireCursorInRange(const Console& console) {
  Require(console.row >= 1 && console.row <= console.height, "the cursor row is on the screen");
  Require(console.col >= 1 && console.col <= console.width + 1,
          "the cursor column is on the screen or in the pending wrap");
}

// Redirected output goes to standard output; the grid stays as it was.
void WriteKeepingGrid(Console& console, void (*write)(Console&, std::string_view),
                      std::string_view text) {
  const std::vector<Cell> before = console.cells;
  write(console, text);
  if (!console.redirected) return;
  for (size_t i = 0; i < before.size(); ++i) {
    Require(before[i].ch == console.cells[i].ch && before[i].attr == console.cells[i].attr,
            "redirected writes leave the grid alone", text);
  }
}

void WriteTextOnly(Console& console, std::string_view text) { WriteText(console, text, false); }
void WriteTextLine(Console& console, std::string_view text) { WriteText(console, text, true); }

// Only arguments the programs could pass: none of these may fail.
void RunOperation(Console& console, Screen& screen, Input& input) {
  switch (input.Byte() % 9) {
    case 0: WriteKeepingGrid(console, WriteTextOnly, input.Text()); break;
    case 1: WriteKeepingGrid(console, WriteTextLine, input.Text()); break;
    case 2: WriteKeepingGrid(console, DirectOutput, input.Text()); break;
    case 3: {
      const int foreground = input.Byte() % 32;
      (void)SetColours(console, foreground, input.Byte() % 16);
      break;
    }
    case 4: {
      const int row = 1 + input.Byte() % kHeight;
      (void)PlaceCursor(console, row, 1 + input.Byte() % kWidth);
      break;
    }
    case 5: ClearScreen(console); break;
    case 6: LineEnd(console); break;
    case 8: {
      const int width = 1 + input.Byte() % kMaxTerminalWidth;
      screen.Resize(width, 1 + input.Byte() % kMaxTerminalHeight);
      break;
    }
    default: screen.Draw(console); break;
  }
  RequireCursorInRange(console);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{std::string_view(reinterpret_cast<const char*>(data), size)};
  const uint8_t mode = input.Byte();
  ConsoleFixture fixture((mode & 2) != 0 ? kGermanEdition : kBaseEdition, (mode & 1) != 0);
  Screen screen;
  while (!input.rest.empty()) RunOperation(fixture.console, screen, input);
  screen.End(fixture.console);
  return 0;
}
