#include "system/console.h"

#include <algorithm>
#include <array>

#include "host/process.h"
#include "host/standard_handles.h"
#include "system/caller_fields.h"

void ConsoleDevice::WriteDiagnostic(std::string_view lines) { host::WriteStderr(lines); }

namespace {

// With height 25, text scrolls in rows 1 to 24; row 25 is reached through PlaceCursor.
int TextWindowRows(const Console& c) { return c.height - 1; }

void FillRow(Console& c, int row, uint8_t attr) {
  for (int col = 1; col <= c.width; ++col) CellAt(c, row, col) = Cell{' ', attr};
}

// Row 1 of the text window is lost, the rest move up, the last window row
// becomes blank; the bottom row stays.
void ScrollTextWindow(Console& c) {
  const int last = TextWindowRows(c);
  // Goes from the top down, so each row is copied before it is overwritten itself.
  for (int row = 1; row < last; ++row)
    for (int col = 1; col <= c.width; ++col) CellAt(c, row, col) = CellAt(c, row + 1, col);
  FillRow(c, last, c.attr);
}

// Moves to column 1 of the next row, scrolling from the last window row and
// from the bottom row.
void NextRow(Console& c) {
  if (c.row >= TextWindowRows(c)) {
    ScrollTextWindow(c);
    c.row = TextWindowRows(c);
  } else {
    ++c.row;
  }
  c.col = 1;
}

void EchoToPrinter(Console& c, std::string_view bytes) {
  if (c.printer_echo && c.device) c.device->Echo(bytes);
}

void Beep(Console& c) {
  if (!c.device) return;
  // Puts text written so far on the screen before the sound.
  DrawConsole(c);
  c.device->Beep();
}

void PutCharacter(Console& c, uint8_t byte) {
  // The wrap waits for the next character: at width 80 the 80th leaves the column at 81, so a line
  // end right after it moves down one row, not two.
  if (c.col > c.width) NextRow(c);
  CellAt(c, c.row, c.col) = Cell{byte, c.attr};
  ++c.col;
}

void Tab(Console& c) {
  // Tests after writing, so a tab at column 9 goes on to 17 instead of standing still.
  do {
    PutCharacter(c, ' ');
  } while ((c.col - 1) % 8 != 0);
}

// From the last column it goes to the next row, but on the last window row it stays put: cursor
// moves do not scroll.
void CursorRight(Console& c) {
  if (c.col < c.width) {
    ++c.col;
  } else if (c.row < TextWindowRows(c)) {
    ++c.row;
    c.col = 1;
  }
}

void CursorLeft(Console& c) {
  if (c.col > 1) {
    c.col = c.col > c.width ? c.width : c.col - 1;
  } else if (c.row > 1) {
    --c.row;
    c.col = c.width;
  }
}

void WriteScreenByte(Console& c, uint8_t byte) {
  switch (byte) {
    case 7: Beep(c); break;
    case 9: Tab(c); break;
    // Either byte is a full line end here, so "\r\n" in a text moves down two rows.
    case 10:
    case 13: LineEnd(c); break;
    case 11:
      c.row = 1;
      c.col = 1;
      break;
    case 12: ClearScreen(c); break;
    case 28: CursorRight(c); break;
    case 29: CursorLeft(c); break;
    case 30:
      if (c.row > 1) --c.row;
      break;
    case 31:
      if (c.row < TextWindowRows(c)) ++c.row;
      break;
    default: PutCharacter(c, byte); break;
  }
}

// Redirected output: the column is only counted, for the row-fit rule.
void AdvanceStreamColumn(Console& c, uint8_t byte) {
  switch (byte) {
    case 0: break;
    case 9: c.stream_col = (c.stream_col + 8) / 8 * 8 + 1; break;
    case 10:
    case 11:
    case 12:
    case 13: c.stream_col = 1; break;
    default: ++c.stream_col; break;
  }
}

// Bytes the stream rules treat specially: dropped (0), translated (10, 13), or
// moving the column other than by one (9 to 13).
// A table, as the test runs once for every byte a summary writes.
constexpr std::array<bool, 256> kStreamSpecial = [] {
  std::array<bool, 256> special{};
  special[0] = true;
  for (size_t byte = 9; byte <= 13; ++byte) special[byte] = true;
  return special;
}();

bool IsStreamSpecial(char ch) { return kStreamSpecial[static_cast<uint8_t>(ch)]; }

void StreamOut(Console& c, std::string_view bytes) {
  if (c.stream_out) c.stream_out->append(bytes);
}

// A lone CR or LF goes out as "\r\n". DirectOutput does not pass through here, since its callers
// write both bytes themselves and would get them doubled.
void StreamSpecial(Console& c, char ch) {
  if (ch == '\0') return;
  if (ch == '\n' || ch == '\r') {
    StreamOut(c, "\r\n");
  } else {
    StreamOut(c, std::string_view(&ch, 1));
  }
  AdvanceStreamColumn(c, static_cast<uint8_t>(ch));
}

// The runs of plain bytes go out as they are, with no copy.
void WriteStream(Console& c, std::string_view text) {
  text = WithoutNulPadding(text);  // dropped anyway, and at once
  size_t at = 0;
  while (at < text.size()) {
    const size_t run_start = at;
    while (at < text.size() && !IsStreamSpecial(text[at])) ++at;
    StreamOut(c, text.substr(run_start, at - run_start));
    c.stream_col += static_cast<int>(at - run_start);
    if (at == text.size()) break;
    StreamSpecial(c, text[at]);
    ++at;
  }
}

int CursorColumn(const Console& c) { return c.redirected ? c.stream_col : c.col; }

// At width 80 and column 71 there is room for 10 bytes, so 11 start a new row. At column 1 a new
// row would gain nothing, and longer text simply runs on.
bool NeedsRowFit(const Console& c, std::string_view text) {
  const int column = CursorColumn(c);
  const int left = c.width - (column - 1);
  return !text.empty() && static_cast<int>(text.size()) > left && column != 1;
}

// Teletype output, as the failure report and the prompts use it: the cell
// keeps its attribute, and no pending-wrap state exists.
void TeletypeByte(Console& c, uint8_t byte) {
  switch (byte) {
    case 13: c.col = 1; break;
    case 10: {
      // NextRow also goes to column 1, which a line feed alone must not do here, so the column is
      // put back.
      const int col = c.col;
      NextRow(c);
      c.col = col;
      break;
    }
    case 7: Beep(c); break;
    case 8:
      if (c.col > 1) c.col = c.col > c.width ? c.width : c.col - 1;
      break;
    default: {
      // WriteText can leave the column at width + 1; that wrap has to be done before a cell is
      // addressed.
      if (c.col > c.width) NextRow(c);
      CellAt(c, c.row, c.col).ch = byte;
      if (++c.col > c.width) NextRow(c);
      break;
    }
  }
}

// Cells lie row by row: at width 80, row 2 column 1 is index 80. The position must be inside the
// grid, and a redirected console has none.
size_t CellIndex(const Console& c, int row, int col) {
  return static_cast<size_t>(row - 1) * static_cast<size_t>(c.width) + static_cast<size_t>(col - 1);
}

}  // namespace

void ConsoleInit(Console& c, int width, int height, bool redirected, ConsoleDevice* device) {
  c = Console{};
  c.width = std::clamp(width, kGridMinWidth, kGridMaxWidth);
  c.height = std::clamp(height, kGridMinHeight, kGridMaxHeight);
  // Redirected output is never drawn: no grid to keep then.
  if (!redirected)
    c.cells.assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), Cell{});
  c.redirected = redirected;
  c.device = device;
  // Stream output is appended directly to the device's buffer, so the device must outlive its use
  // here; without one the bytes are dropped.
  if (device) c.stream_out = &device->PendingOut();
}

Cell& CellAt(Console& c, int row, int col) { return c.cells[CellIndex(c, row, col)]; }

const Cell& CellAt(const Console& c, int row, int col) { return c.cells[CellIndex(c, row, col)]; }

// Foregrounds 16 to 31 are 0 to 15 with the top bit set: 23 on 1 gives 16 + 7 + 128 = 151. The
// background is cut to 0 to 7 to keep that bit free.
uint8_t AttributeFor(int foreground, int background) {
  int attr = (background % 8) * 16 + (foreground % 16);
  if (foreground >= 16) attr += 128;
  return static_cast<uint8_t>(attr);
}

Status SetColours(Console& c, std::optional<int> foreground, std::optional<int> background) {
  // Both values are checked before either is stored, so a refused call changes nothing. One left
  // out keeps its last value; leaving out both is an error.
  const bool bad_fg = foreground && (*foreground < 0 || *foreground > 31);
  const bool bad_bg = background && (*background < 0 || *background > 15);
  if ((!foreground && !background) || bad_fg || bad_bg)
    return Failure{errors::kIllegalFunctionCall, FailSite::kSetColours};
  if (foreground) c.foreground = *foreground;
  if (background) c.background = *background;
  c.attr = AttributeFor(c.foreground, c.background);
  return {};
}

void ClearScreen(Console& c) {
  std::fill(c.cells.begin(), c.cells.end(), Cell{' ', c.attr});
  c.row = 1;
  c.col = 1;
}

// The bottom row is allowed. A coordinate left out stays as it is, and unlike in SetColours both
// may be.
Status PlaceCursor(Console& c, std::optional<int> row, std::optional<int> col) {
  const bool bad_row = row && (*row < 1 || *row > c.height);
  const bool bad_col = col && (*col < 1 || *col > c.width);
  if (bad_row || bad_col) return Failure{errors::kIllegalFunctionCall, FailSite::kPlaceCursor};
  if (row) c.row = *row;
  if (col) c.col = *col;
  return {};
}

void WriteText(Console& c, std::string_view text, bool line_end) {
  // Decided once for the whole text, before its first byte; this line end is not echoed to the
  // printer.
  if (NeedsRowFit(c, text)) LineEnd(c);
  EchoToPrinter(c, text);
  if (c.redirected) {
    WriteStream(c, text);
  } else {
    for (char ch : text) WriteScreenByte(c, static_cast<uint8_t>(ch));
  }
  if (line_end) {
    EchoToPrinter(c, "\r\n");
    LineEnd(c);
  }
}

void LineEnd(Console& c) {
  if (c.redirected) {
    // Sends "\r\n" and also sets the counted column back to 1.
    StreamSpecial(c, '\r');
    return;
  }
  NextRow(c);
}

void DirectOutput(Console& c, std::string_view bytes) {
  EchoToPrinter(c, bytes);
  if (c.redirected) {
    StreamOut(c, bytes);
    return;
  }
  for (char ch : bytes) TeletypeByte(c, static_cast<uint8_t>(ch));
}

host::KeyRead WaitForKey(Console& c) {
  // A poll of redirected input blocks in read(2): show the screen first.
  DrawConsole(c);
  for (;;) {
    // Without a device no key can come, so the wait ends instead of looping forever.
    if (!c.device) return {};
    host::KeyRead poll = c.device->PollKey();
    // The end of input brings no key, so it needs its own test to end the loop.
    if (poll.end_of_input || !poll.key.empty()) return poll;
    DrawConsole(c);
    c.device->WaitForInput();
  }
}

void DrawConsole(Console& c) {
  if (c.device && !c.redirected) c.device->Draw(c);
}
