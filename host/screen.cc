#include "host/screen.h"

#include <array>
#include <cstddef>

namespace host {
namespace {

// Code page 437 as Unicode code points. The control range has the glyphs the
// PC's display font shows for it, so no cell byte ever reaches the terminal
// as a control; 0x00 is a plain space and 0xFF a no-break space.
constexpr std::array<char32_t, 256> kCp437 = {
    // 0x00
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    // 0x10
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x0024,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    // 0x30
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    // 0x40
    0x0040,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    // 0x50
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x005B,
    0x005C,
    0x005D,
    0x005E,
    0x005F,
    // 0x60
    0x0060,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    // 0x70
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x007B,
    0x007C,
    0x007D,
    0x007E,
    0x2302,
    // 0x80
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 0x90
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // 0xA0
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // 0xB0
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // 0xF0
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

struct Utf8 {
  char bytes[4] = {};
  uint8_t size = 0;
};

// Every code point in the table lies below U+10000.
constexpr Utf8 EncodeUtf8(char32_t cp) {
  Utf8 out;
  if (cp < 0x80) {
    out.bytes[0] = static_cast<char>(cp);
    out.size = 1;
  } else if (cp < 0x800) {
    out.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    out.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    out.size = 2;
  } else {
    out.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    out.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    out.size = 3;
  }
  return out;
}

constexpr std::array<Utf8, 256> BuildGlyphs() {
  std::array<Utf8, 256> glyphs{};
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = EncodeUtf8(kCp437[i]);
  return glyphs;
}

constexpr std::array<Utf8, 256> kGlyphs = BuildGlyphs();

// DOS colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute as the terminal is asked to show it: a monochrome display
// keeps only normal and bright (bright foreground or blink).
uint8_t ShownAttr(uint8_t attr, bool monochrome) {
  if (!monochrome) return attr;
  return (attr & 0x88) != 0 ? 0x0F : 0x07;
}

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out.push_back(digits[--count]);
}

void AppendPlace(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row);
  out.push_back(';');
  AppendNumber(out, col);
  out.push_back('H');
}

// Where the terminal's cursor is after what has been sent, and the attribute
// it writes with; row 0 means not known. After a cell in the last column the
// terminal sits in its own pending-wrap state: the next cell is always placed
// absolutely, so the terminal never wraps or scrolls by itself.
struct TerminalState {
  int row = 0;
  int col = 0;
  int attr = -1;
};

void AppendCell(std::string& out, TerminalState& term, int row, int col, const ScreenImage& image,
                const ScreenCell& cell) {
  if (term.row != row || term.col != col) AppendPlace(out, row, col);
  const uint8_t shown = ShownAttr(cell.attr, image.monochrome);
  if (term.attr != shown) {
    out += SgrFor(shown, image.monochrome);
    term.attr = shown;
  }
  out += Cp437Glyph(cell.ch);
  if (col < image.width) {
    term.row = row;
    term.col = col + 1;
  } else {
    term.row = 0;
    term.col = 0;
  }
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

std::string_view Cp437Glyph(uint8_t byte) {
  const Utf8& glyph = kGlyphs[byte];
  return std::string_view(glyph.bytes, glyph.size);
}

std::string SgrFor(uint8_t attr, bool monochrome) {
  if (monochrome) return ShownAttr(attr, true) == 0x0F ? "\x1b[0;1m" : "\x1b[0m";
  std::string out = "\x1b[0;";
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  AppendNumber(out, fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
  out.push_back(';');
  AppendNumber(out, 40 + kAnsiColour[bg]);
  if ((attr & 0x80) != 0) out += ";5";
  out.push_back('m');
  return out;
}

std::string RenderDiff(const ScreenImage* before, const ScreenImage& after) {
  const int width = after.width;
  const int height = after.height;
  const size_t count =
      static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
  if (after.cells.size() < count) return {};

  const bool full = before == nullptr || before->width != width || before->height != height ||
                    before->cells.size() < count;

  std::string out;
  // A full frame sends at least a byte per cell and a placement per row:
  // room for that from the start, so that a large frame is not copied as it
  // grows.
  if (full) out.reserve(count + static_cast<size_t>(height) * 16);
  TerminalState term;
  bool sent = false;

  for (int row = 1; row <= height; ++row) {
    for (int col = 1; col <= width; ++col) {
      const size_t index = static_cast<size_t>(row - 1) * width + (col - 1);
      const ScreenCell& cell = after.cells[index];
      if (!full) {
        const ScreenCell& old = before->cells[index];
        if (old.ch == cell.ch && old.attr == cell.attr) continue;
      }
      AppendCell(out, term, row, col, after, cell);
      sent = true;
    }
  }

  const int cursor_row = Clamp(after.cursor_row, 1, height > 0 ? height : 1);
  const int cursor_col = Clamp(after.cursor_col, 1, width > 0 ? width : 1);
  const bool cursor_moved =
      full || before->cursor_row != after.cursor_row || before->cursor_col != after.cursor_col;
  if (sent || cursor_moved) AppendPlace(out, cursor_row, cursor_col);
  return out;
}

std::string RenderFull(const ScreenImage& image) {
  // Put in front rather than appended to, so a large frame is not copied.
  std::string out = RenderDiff(nullptr, image);
  out.insert(0, "\x1b[0m\x1b[2J");
  return out;
}

std::string RenderEnd(int cursor_row, int cursor_col) {
  std::string out = "\x1b[0m";
  AppendPlace(out, cursor_row < 1 ? 1 : cursor_row, cursor_col < 1 ? 1 : cursor_col);
  out += "\x1b[?25h";
  return out;
}

namespace {

bool BlankCell(const ScreenCell& cell) { return cell.ch == ' ' || cell.ch == 0; }

bool SameRow(const ScreenImage& a, const ScreenImage& b, size_t start, size_t width) {
  for (size_t i = start; i < start + width; ++i) {
    if (a.cells[i].ch != b.cells[i].ch) return false;
  }
  return true;
}

}  // namespace

std::string RenderLines(const ScreenImage* before, const ScreenImage& after) {
  const auto width = static_cast<size_t>(after.width > 0 ? after.width : 0);
  const auto height = static_cast<size_t>(after.height > 0 ? after.height : 0);
  if (after.cells.size() < width * height) return {};
  const bool comparable = before != nullptr && before->width == after.width &&
                          before->height == after.height && before->cells.size() >= width * height;
  size_t first = 0;
  while (comparable && first < height && SameRow(*before, after, first * width, width)) ++first;
  size_t last = height;
  while (last > first) {
    const size_t start = (last - 1) * width;
    bool blank = true;
    for (size_t i = start; i < start + width && blank; ++i) blank = BlankCell(after.cells[i]);
    if (!blank) break;
    --last;
  }
  std::string out;
  for (size_t row = first; row < last; ++row) {
    size_t end = (row + 1) * width;
    while (end > row * width && BlankCell(after.cells[end - 1])) --end;
    for (size_t i = row * width; i < end; ++i) out += Cp437Glyph(after.cells[i].ch);
    out += "\r\n";
  }
  return out;
}

std::string RenderBelow(int height) {
  std::string out;
  AppendPlace(out, height < 1 ? 1 : height, 1);
  out += "\r\n";
  return out;
}

}  // namespace host
