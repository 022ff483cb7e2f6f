#pragma once
// Turns a grid of CP437 cells into the bytes a modern terminal needs to show
// it: UTF-8 glyphs, SGR colours, absolute cursor placement.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// The DOS text screen every text is laid out for, and the size assumed
/// where a terminal does not tell its own.
inline constexpr int kDosScreenWidth = 80;
inline constexpr int kDosScreenHeight = 25;

/// One character cell, as the console keeps it and the renderer draws it.
struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 7;  // DOS attribute: fg bits 0-3, bg bits 4-6, blink bit 7
};

struct ScreenImage {
  int width = kDosScreenWidth;
  int height = kDosScreenHeight;
  std::vector<ScreenCell> cells;  // row-major, height * width
  int cursor_row = 1;             // 1-based
  int cursor_col = 1;             // 1-based, 1..width (a pending wrap shows in the last column)
  // Drawn as on a monochrome display: no colour sequences, bold for a
  // bright foreground or blink.
  bool monochrome = false;
};

/// The UTF-8 glyph of a CP437 byte; every byte has one, and none of them is a
/// control character (0x00 and 0xFF look like a space).
std::string_view Cp437Glyph(uint8_t byte);

/// The SGR sequence that selects a DOS attribute (always starts from 0); on
/// a monochrome display, normal or bold.
std::string SgrFor(uint8_t attr, bool monochrome = false);

/// The bytes that change a terminal showing `before` into `after` and put the
/// cursor in place. With no `before` (first draw) every cell is sent.
/// Nothing of a cell's byte reaches the terminal but its glyph.
std::string RenderDiff(const ScreenImage* before, const ScreenImage& after);

/// The bytes that blank the whole terminal and then send every cell of
/// `image`: for a terminal whose contents are not known (the first draw, and
/// after a resize, which may have cleared or reflowed it).
std::string RenderFull(const ScreenImage& image);

/// The bytes sent when the program ends: attributes reset, cursor placed,
/// cursor shown.
std::string RenderEnd(int cursor_row, int cursor_col);

/// For a terminal that takes no escape sequence (TERM=dumb): the rows of
/// `after` from the first that differs from `before` (every row, with no
/// `before`) down to the last that is not blank, each as its glyphs with
/// trailing blanks dropped and a line end. Colours and the cursor are not
/// shown.
std::string RenderLines(const ScreenImage* before, const ScreenImage& after);

/// The bytes that put the cursor on a new line below a screen `height`
/// rows high, scrolling it up by one: for a line written after the screen
/// that must not land in any of its cells.
std::string RenderBelow(int height);

}  // namespace host
