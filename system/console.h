#pragma once
// The text console: a grid of CP437 cells with a cursor and current colours,
// the only way the programs draw. The grid lives here; a ConsoleDevice shows
// it on a terminal (or, in tests, records it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard.h"
#include "host/screen.h"
#include "system/errors.h"
#include "system/result.h"

// The grid's size follows the terminal, within these bounds. It is never
// smaller than the 80 x 25 screen every text is laid out for, so a small
// terminal shows the grid's top-left part and the layout stays whole. It is
// never larger than 255 a side, whatever size a terminal reports (a pty may
// claim 65535 x 65535): that is more than a maximised terminal shows at a
// readable font, and keeps the grid at 64 K cells, so the memory of a run
// stays small. A larger terminal shows the grid and blank cells beyond it.
inline constexpr int kGridMinWidth = host::kDosScreenWidth;
inline constexpr int kGridMinHeight = host::kDosScreenHeight;
inline constexpr int kGridMaxWidth = 255;
inline constexpr int kGridMaxHeight = 255;

using Cell = host::ScreenCell;

/// A foreground on a background, in the 16-colour palette's numbers.
struct ColourPair {
  int foreground;
  int background;
};
/// The colours a run starts with and goes back to: light grey on black.
inline constexpr ColourPair kPlainColours = {7, 0};
/// The caller summary's colours: yellow on blue.
inline constexpr ColourPair kCallerColours = {14, 1};

struct Console;
struct BreakWatch;

/// The world outside the console model. The terminal implements it; tests
/// fake it.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  /// Shows the grid and cursor as they are now.
  virtual void Draw(const Console& console) = 0;
  virtual void Beep() = 0;
  /// Where the bytes for standard output collect when it is redirected:
  /// the console appends to it straight, the device writes it out.
  virtual std::string& PendingOut() = 0;
  /// Bytes for the printer echo.
  virtual void Echo(std::string_view bytes) = 0;
  /// Never waits.
  virtual host::KeyRead PollKey() = 0;
  /// Blocks until input may be there for PollKey.
  virtual void WaitForInput() = 0;
  /// Drops every key typed so far.
  virtual void DiscardTypeAhead() = 0;
  /// Sleeps; used for the pause before the key prompt.
  virtual void Pause(int milliseconds) = 0;
  /// Draws the last frame and gives the terminal back as it was found.
  virtual void Finish(const Console& console) = 0;
  /// After Finish: lines for standard error, where they cannot land in
  /// any cell the screen shows.
  virtual void WriteDiagnostic(std::string_view lines);
};

struct Console {
  int width = kGridMinWidth;
  int height = kGridMinHeight;
  std::vector<Cell> cells;  // row-major, height * width; none when redirected
  int row = 1;              // 1-based
  int col = 1;              // 1-based; width + 1 is the pending-wrap state
  int foreground = 7;
  int background = 0;
  uint8_t attr = 7;
  bool redirected = false;        // standard output is not the terminal
  bool input_redirected = false;  // standard input is not the terminal
  int stream_col = 1;             // column counted on redirected output
  bool printer_echo = false;
  ConsoleDevice* device = nullptr;
  std::string* stream_out = nullptr;  // the device's PendingOut(); none without a device
  BreakWatch* watch = nullptr;        // the German run's: a break check before each step
};

/// Sets up the grid (blank, 7 on 0, cursor at 1,1) for a terminal of the
/// given size, taken within the grid's bounds; `redirected` when standard
/// output is not the terminal, and then no grid is kept: nothing draws it.
void ConsoleInit(Console& console, int width, int height, bool redirected, ConsoleDevice* device);

/// The cell at a 1-based row and column.
Cell& CellAt(Console& console, int row, int col);
const Cell& CellAt(const Console& console, int row, int col);

/// Attribute byte for a colour pair: blink from foreground 16 to 31,
/// background taken modulo 8.
uint8_t AttributeFor(int foreground, int background);

/// Changes the colours for what is written or cleared afterwards. No
/// argument, a foreground above 31 or a background above 15 fails with 5.
Status SetColours(Console& console, std::optional<int> foreground, std::optional<int> background);

/// Blanks every cell in the current attribute; cursor to row 1, column 1.
void ClearScreen(Console& console);

/// Moves the cursor; a left-out value keeps its place. Out of range fails
/// with 5.
Status PlaceCursor(Console& console, std::optional<int> row, std::optional<int> col);

/// Writes a text at the cursor by the console's byte rules, followed by a
/// line end when asked.
void WriteText(Console& console, std::string_view text, bool line_end);

/// Cursor to column 1 of the next row, scrolling the text window when needed.
void LineEnd(Console& console);

/// Output that bypasses the write-text rules (failure reports, prompts): the
/// teletype rules on the screen, raw bytes when redirected.
void DirectOutput(Console& console, std::string_view bytes);

/// The one wait for a key: draws first, then blocks between polls until one
/// gives a key or finds the input ended (redirected input exhausted, or the
/// terminal gone).
host::KeyRead WaitForKey(Console& console);

/// Shows the grid now (before waits and at the end).
void DrawConsole(Console& console);
