#include "host/terminal.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "host/windows/console_input.h"

// The console: its input is read as key events, its screen buffer written
// cell by cell with the DOS attributes (which are the console's own: blue 1,
// green 2, red 4, bright 8, the background in the high nibble) and the
// glyphs of code page 437. No escape sequence is ever sent to it.

namespace host {

namespace {

// What the console was found with, to give back.
struct FoundInput {
  bool taken = false;
  DWORD mode = 0;
  UINT code_page = 0;
};
struct FoundOutput {
  bool taken = false;
  DWORD mode = 0;
  UINT code_page = 0;
  WORD attributes = 0;
  CONSOLE_CURSOR_INFO cursor{};
};
FoundInput g_input;
FoundOutput g_output;
std::atomic<bool> g_restored{false};

constexpr UINT kDosCodePage = 437;

HANDLE Stdout() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool ReadWindow(SMALL_RECT* window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Stdout(), &info) == 0) return false;
  *window = info.srWindow;
  return true;
}

// The console's output is taken on the first draw: the code page for the
// bytes written to it, and what the end gives back.
void TakeOutput() {
  if (g_output.taken) return;
  HANDLE out = Stdout();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleMode(out, &g_output.mode) == 0 || GetConsoleScreenBufferInfo(out, &info) == 0)
    return;
  g_output.attributes = info.wAttributes;
  GetConsoleCursorInfo(out, &g_output.cursor);
  g_output.code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(kDosCodePage);
  g_output.taken = true;
}

// The UTF-16 of a glyph of the shared table (one character of the BMP).
wchar_t WideGlyph(uint8_t byte) {
  const std::string_view glyph = Cp437Glyph(byte);
  const auto unit = [&](size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(glyph[i])); };
  if (glyph.size() == 1) return static_cast<wchar_t>(unit(0));
  if (glyph.size() == 2) return static_cast<wchar_t>(((unit(0) & 0x1F) << 6) | (unit(1) & 0x3F));
  return static_cast<wchar_t>(((unit(0) & 0x0F) << 12) | ((unit(1) & 0x3F) << 6) |
                              (unit(2) & 0x3F));
}

// Blink has no place in a console cell: the colours show without it. A
// monochrome screen is grey on black, white for a bright foreground or
// blink.
WORD ConsoleAttributes(uint8_t dos_attribute, bool monochrome) {
  if (monochrome) return (dos_attribute & 0x88) != 0 ? 0x0F : 0x07;
  return dos_attribute & 0x7F;
}

size_t CellIndex(const ScreenImage& image, int row, int col) {
  return static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(col);
}

bool RowDiffers(const ScreenImage& before, const ScreenImage& after, int row) {
  for (int col = 0; col < after.width; ++col) {
    const size_t at = CellIndex(after, row, col);
    if (before.cells[at].ch != after.cells[at].ch || before.cells[at].attr != after.cells[at].attr)
      return true;
  }
  return false;
}

bool WriteRows(const ScreenImage& image, const SMALL_RECT& window, int first, int last) {
  std::vector<CHAR_INFO> cells;
  cells.reserve(CellIndex(image, last - first + 1, 0));
  for (int row = first; row <= last; ++row) {
    for (int col = 0; col < image.width; ++col) {
      const ScreenCell& cell = image.cells[CellIndex(image, row, col)];
      CHAR_INFO info{};
      info.Char.UnicodeChar = WideGlyph(cell.ch);
      info.Attributes = ConsoleAttributes(cell.attr, image.monochrome);
      cells.push_back(info);
    }
  }
  const COORD size{static_cast<SHORT>(image.width), static_cast<SHORT>(last - first + 1)};
  SMALL_RECT region{window.Left, static_cast<SHORT>(window.Top + first),
                    static_cast<SHORT>(window.Left + image.width - 1),
                    static_cast<SHORT>(window.Top + last)};
  return WriteConsoleOutputW(Stdout(), cells.data(), size, COORD{0, 0}, &region) != 0;
}

// Before a full draw the whole window is blanked, as a terminal is cleared:
// a window larger than the grid shows blank cells beyond it.
void BlankWindow(const SMALL_RECT& window) {
  const auto width = static_cast<DWORD>(window.Right - window.Left) + 1;
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    DWORD done = 0;
    const COORD start{window.Left, row};
    FillConsoleOutputCharacterW(Stdout(), L' ', width, start, &done);
    FillConsoleOutputAttribute(Stdout(), 7, width, start, &done);
  }
}

}  // namespace

bool ShowScreen(const ScreenImage* before, const ScreenImage& image) {
  TakeOutput();
  SMALL_RECT window;
  if (!ReadWindow(&window)) return false;
  const bool full = before == nullptr || before->width != image.width ||
                    before->height != image.height || before->monochrome != image.monochrome;
  if (full) BlankWindow(window);
  for (int row = 0; row < image.height; ++row) {
    if (!full && !RowDiffers(*before, image, row)) continue;
    int last = row;
    while (last + 1 < image.height && (full || RowDiffers(*before, image, last + 1))) ++last;
    if (!WriteRows(image, window, row, last)) return false;
    row = last;
  }
  const COORD cursor{static_cast<SHORT>(window.Left + image.cursor_col - 1),
                     static_cast<SHORT>(window.Top + image.cursor_row - 1)};
  return SetConsoleCursorPosition(Stdout(), cursor) != 0;
}

void TerminalSize(int* width, int* height) {
  SMALL_RECT window;
  if (!ReadWindow(&window)) {
    *width = kDosScreenWidth;
    *height = kDosScreenHeight;
    return;
  }
  *width = window.Right - window.Left + 1;
  *height = window.Bottom - window.Top + 1;
}

// Size changes come as input events while the console input is taken; the
// window is also compared with the size last read, for a console that
// sends none.
bool WatchResizes() { return true; }

bool ResizeNoted(const Keyboard& keyboard) { return keyboard.resize_noted; }

bool TakeResize(Keyboard& keyboard, int width, int height) {
  ReadConsoleEvents(keyboard);
  SMALL_RECT window;
  const bool resized = ReadWindow(&window) && (window.Right - window.Left + 1 != width ||
                                               window.Bottom - window.Top + 1 != height);
  return TakeNote(keyboard.resize_noted) || resized;
}

// No job control on Windows: a console program is never stopped.
void SuspendTerminal() {}
void ResumeTerminal() {}
unsigned ContinueCount() { return 0; }

// Key events for every key, Ctrl+C among them (it is the key byte 3, as on
// DOS), size changes as events, no line editing, no echo, no quick-edit
// selection; the keys' characters in code page 437.
bool StartTerminal() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleMode(input, &g_input.mode) == 0) return false;
  g_input.code_page = GetConsoleCP();
  if (SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS) == 0) return false;
  SetConsoleCP(kDosCodePage);
  g_input.taken = true;
  return true;
}

// The console is sent no escape sequence, whatever TERM says.
void SetDumbTerminal(bool /*dumb*/) {}

// The bytes are a terminal's: the console is given what they say (plain
// attributes, the cursor as found) by its own calls. Safe from the control
// handler's thread: only the first call acts.
void RestoreTerminal(std::string_view /*final_bytes*/) {
  if (g_restored.exchange(true)) return;
  if (g_output.taken) {
    HANDLE out = Stdout();
    SetConsoleTextAttribute(out, g_output.attributes);
    SetConsoleCursorInfo(out, &g_output.cursor);
    SetConsoleMode(out, g_output.mode);
    SetConsoleOutputCP(g_output.code_page);
  }
  if (g_input.taken) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleMode(input, g_input.mode);
    SetConsoleCP(g_input.code_page);
  }
}

}  // namespace host
