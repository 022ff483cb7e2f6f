/*
 * Pins down, byte for byte, what the screen renderer sends to a terminal: glyphs, colour
 * sequences, cursor placements and plain lines. Small images are built with Blank and altered
 * through At, then rendered on their own or against an earlier image, and the result is compared
 * with a literal string. Glyph checks go through a strict UTF-8 decoder, and TextOf strips escape
 * sequences so that the remaining text can be compared alone. The tests share no state and can run
 * in any order.
 */
#include "host/screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host {
namespace {

// Decodes one UTF-8 character; -1 when `bytes` is not exactly one.
long DecodeOne(std::string_view bytes) {
  // Must come before the lead byte is read, since an empty view has no element 0.
  if (bytes.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  size_t size = 0;
  long cp = 0;
  if (b0 < 0x80) {
    size = 1;
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    size = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    size = 3;
    cp = b0 & 0x0F;
  } else {
    // Reached by a stray continuation byte (0x80 to 0xBF) and by four-byte leads, so a glyph above
    // U+FFFF would count as a failure.
    return -1;
  }
  // Exact equality rejects both a truncated character and a second one following the first.
  if (bytes.size() != size) return -1;
  for (size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return -1;
    // Six payload bits are added per continuation byte: E2 94 80 starts as 0x2, becomes 0x94, then
    // 0x2500.
    cp = (cp << 6) | (b & 0x3F);
  }
  // No overlong forms.
  if ((size == 2 && cp < 0x80) || (size == 3 && cp < 0x800)) return -1;
  return cp;
}

// Takes an int so that callers can loop up to 256; a uint8_t counter would wrap to 0 and never end
// the loop.
long GlyphCodePoint(int byte) { return DecodeOne(Cp437Glyph(static_cast<uint8_t>(byte))); }

TEST(Cp437GlyphTest, SpotChecks) {
  EXPECT_EQ(Cp437Glyph('A'), "A");
  EXPECT_EQ(Cp437Glyph(' '), " ");
  EXPECT_EQ(Cp437Glyph('~'), "~");
  EXPECT_EQ(Cp437Glyph(0x00), " ");
  EXPECT_EQ(Cp437Glyph(0xFF), "\xC2\xA0");      // no-break space
  EXPECT_EQ(Cp437Glyph(0x01), "\xE2\x98\xBA");  // ☺
  EXPECT_EQ(Cp437Glyph(0x1B), "\xE2\x86\x90");  // ←
  EXPECT_EQ(Cp437Glyph(0x7F), "\xE2\x8C\x82");  // ⌂
  EXPECT_EQ(Cp437Glyph(0xC4), "\xE2\x94\x80");  // ─
  EXPECT_EQ(Cp437Glyph(0xCD), "\xE2\x95\x90");  // ═
  EXPECT_EQ(Cp437Glyph(0xAE), "\xC2\xAB");      // «
  EXPECT_EQ(Cp437Glyph(0xAF), "\xC2\xBB");      // »
  EXPECT_EQ(Cp437Glyph(0xFE), "\xE2\x96\xA0");  // ■
  EXPECT_EQ(Cp437Glyph(0x81), "\xC3\xBC");      // ü
  EXPECT_EQ(Cp437Glyph(0xE1), "\xC3\x9F");      // ß
}

TEST(Cp437GlyphTest, ControlRangeHasThePcGlyphs) {
  const long expected[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  for (int byte = 0; byte < 32; ++byte) {
    // The table index is the byte itself, so entry 27 (0x1B) is 0x2190, the left arrow.
    EXPECT_EQ(GlyphCodePoint(byte), expected[byte]) << "byte " << byte;
  }
  EXPECT_EQ(GlyphCodePoint(0x7F), 0x2302);
}

TEST(Cp437GlyphTest, EveryByteIsOnePrintableCharacter) {
  std::set<long> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const long cp = GlyphCodePoint(byte);
    // An assertion that stops the test, because the -1 of a failed decode would make the checks
    // below meaningless.
    ASSERT_GE(cp, 0) << "byte " << byte << " is not one UTF-8 character";
    // Rules out DEL and the C1 controls U+0080 to U+009F as well as the range below the space.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(cp, byte);
    }
    // Byte 0 shares U+0020 with the space, so recording it would make byte 0x20 look like a
    // repeat. 0xFF stays in, as its no-break space is a distinct code point.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(cp).second) << "byte " << byte << " repeats";
    }
  }
}

// DOS and ANSI swap the red and blue bits. In 0x1E the foreground is 14, bright plus 6 (red and
// green), which is ANSI 3 and gives 93; background 1 is blue, ANSI 4, giving 44. Bit 7 adds 5 for
// blink and leaves the background alone, so 0x9E still has 44.
TEST(SgrForTest, MapsDosColoursToAnsi) {
  EXPECT_EQ(SgrFor(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(SgrFor(0x1E), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(SgrFor(0x1F), "\x1b[0;97;44m");  // bright white on blue
  EXPECT_EQ(SgrFor(0x0F), "\x1b[0;97;40m");
  EXPECT_EQ(SgrFor(0x00), "\x1b[0;30;40m");
  EXPECT_EQ(SgrFor(0x08), "\x1b[0;90;40m");    // dark grey
  EXPECT_EQ(SgrFor(0x61), "\x1b[0;34;43m");    // blue on brown
  EXPECT_EQ(SgrFor(0x34), "\x1b[0;31;46m");    // red on cyan
  EXPECT_EQ(SgrFor(0x4C), "\x1b[0;91;41m");    // light red on red
  EXPECT_EQ(SgrFor(0x9E), "\x1b[0;93;44;5m");  // blinking
  EXPECT_EQ(SgrFor(0xF0), "\x1b[0;30;47;5m");
}

// The cursor stays at the default row 1, column 1, which is why many expected strings end in a
// placement at 1;1.
ScreenImage Blank(int width, int height, uint8_t attr = 7) {
  ScreenImage image;
  image.width = width;
  image.height = height;
  image.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                     ScreenCell{' ', attr});
  return image;
}

// Row and column are 1-based, like the cursor, and must lie inside the image. With width 3, row 2
// and column 3 give index 1 * 3 + 2 = 5.
ScreenCell& At(ScreenImage& image, int row, int col) {
  return image.cells[(static_cast<size_t>(row - 1) * static_cast<size_t>(image.width)) +
                     static_cast<size_t>(col - 1)];
}

TEST(RenderDiffTest, FirstDrawSendsEveryCell) {
  ScreenImage image = Blank(3, 2);
  At(image, 1, 1) = {'A', 0x1E};
  At(image, 1, 2) = {'B', 0x1E};
  At(image, 2, 3) = {0xC4, 0x07};
  image.cursor_row = 2;
  image.cursor_col = 1;
  // A and B share one colour sequence. The second row gets its own placement but no new colour,
  // because attribute 7 is still in force from the end of the first.
  EXPECT_EQ(RenderDiff(nullptr, image),
            "\x1b[1;1H\x1b[0;93;44mAB\x1b[0;37;40m "
            "\x1b[2;1H  \xE2\x94\x80"
            "\x1b[2;1H");
}

TEST(RenderDiffTest, LaterDrawSendsOnlyChanges) {
  ScreenImage before = Blank(10, 3);
  before.cursor_row = 1;
  before.cursor_col = 1;
  ScreenImage after = before;
  // With the same cells and the same cursor, not even a placement is sent.
  EXPECT_EQ(RenderDiff(&before, after), "");

  At(after, 2, 4) = {'x', 7};
  At(after, 2, 5) = {'y', 0x1E};
  At(after, 3, 9) = {'z', 0x1E};
  after.cursor_row = 3;
  after.cursor_col = 10;
  // Neighbours x and y need one placement, while z needs its own but reuses the colour left by y.
  // The closing placement is sent although writing z already leaves the cursor at column 10.
  EXPECT_EQ(RenderDiff(&before, after),
            "\x1b[2;4H\x1b[0;37;40mx\x1b[0;93;44my"
            "\x1b[3;9Hz"
            "\x1b[3;10H");
}

TEST(RenderDiffTest, CursorMoveAloneIsSent) {
  ScreenImage before = Blank(10, 3);
  ScreenImage after = before;
  after.cursor_row = 2;
  after.cursor_col = 7;
  EXPECT_EQ(RenderDiff(&before, after), "\x1b[2;7H");
}

TEST(RenderDiffTest, SizeChangeRedrawsEverything) {
  ScreenImage before = Blank(2, 1);
  ScreenImage after = Blank(3, 1);
  // The first two cells are equal in both images, yet all three are sent.
  EXPECT_EQ(RenderDiff(&before, after), "\x1b[1;1H\x1b[0;37;40m   \x1b[1;1H");
}

TEST(RenderDiffTest, CellAfterTheLastColumnIsPlacedAbsolutely) {
  ScreenImage image = Blank(2, 2);
  image.cursor_row = 2;
  image.cursor_col = 2;
  // The terminal's autowrap never gets to act: every row, and the cursor
  // after the very last cell, is placed.
  EXPECT_EQ(RenderDiff(nullptr, image), "\x1b[1;1H\x1b[0;37;40m  \x1b[2;1H  \x1b[2;2H");

  ScreenImage after = image;
  At(after, 1, 2) = {'a', 7};
  At(after, 2, 1) = {'b', 7};
  // The changed cells are adjacent in the array (indices 1 and 2) but on different rows, so the
  // second is placed anew.
  EXPECT_EQ(RenderDiff(&image, after), "\x1b[1;2H\x1b[0;37;40ma\x1b[2;1Hb\x1b[2;2H");
}

// Splits rendered output into the text between escape sequences, checking
// that every ESC starts a well-formed CSI sequence of our own.
std::string TextOf(std::string_view out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text.push_back(out[i]);
      continue;
    }
    // Expectations that let the test go on are used here because the fatal kind cannot be used in
    // a function that returns a value.
    EXPECT_LT(i + 1, out.size());
    EXPECT_EQ(out[i + 1], '[');
    // Steps over ESC and the bracket; the inner loop then stops on the final letter, which the
    // outer loop's increment passes.
    i += 2;
    while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';' || out[i] == '?')) {
      ++i;
    }
    EXPECT_LT(i, out.size());
    // The expectation above does not stop a truncated sequence, so the index is checked again
    // before it is used.
    if (i < out.size()) {
      EXPECT_TRUE(out[i] == 'H' || out[i] == 'm' || out[i] == 'h');
    }
  }
  return text;
}

TEST(RenderDiffTest, CellBytesNeverReachTheTerminalAsControls) {
  ScreenImage image = Blank(16, 16);
  for (int i = 0; i < 256; ++i) {
    // The image has 16 * 16 = 256 cells, so cell i holds byte i and the stripped text is the whole
    // glyph table in order.
    image.cells[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 7};
  }
  const std::string text = TextOf(RenderDiff(nullptr, image));
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += Cp437Glyph(static_cast<uint8_t>(i));
  EXPECT_EQ(text, expected);
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly count as below
    // 0x20.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b);
  }
}

TEST(RenderDiffTest, EscapeCellIsDrawnAsLeftArrow) {
  ScreenImage before = Blank(4, 1);
  ScreenImage after = before;
  At(after, 1, 2) = {0x1B, 7};
  At(after, 1, 3) = {'[', 7};
  // Sent raw, these two cells would open a control sequence.
  EXPECT_EQ(RenderDiff(&before, after), "\x1b[1;2H\x1b[0;37;40m\xE2\x86\x90[\x1b[1;1H");
}

// Without colours the same glyphs land in the same cells; only normal and
// bold remain of the attributes.
TEST(RenderDiffTest, MonochromeSendsTheSameCellsWithoutColours) {
  ScreenImage image = Blank(4, 2);
  At(image, 1, 1) = {'A', 0x1E};   // yellow on blue: bright
  At(image, 1, 2) = {'B', 0x17};   // grey on blue: normal
  At(image, 1, 3) = {0xC4, 0x87};  // blinking: bold
  At(image, 2, 4) = {'Z', 0x70};
  const std::string coloured = RenderDiff(nullptr, image);
  image.monochrome = true;
  const std::string mono = RenderDiff(nullptr, image);
  EXPECT_EQ(SgrFor(0x1E, true), "\x1b[0;1m");
  // Z has attribute 0x70 and the blanks before it 0x07, but both come out as normal, so no
  // sequence is sent between them.
  EXPECT_EQ(mono,
            "\x1b[1;1H\x1b[0;1mA\x1b[0mB\x1b[0;1m\xE2\x94\x80\x1b[0m "
            "\x1b[2;1H   Z"
            "\x1b[1;1H");
  EXPECT_NE(coloured.find("\x1b[0;93;44m"), std::string::npos);
  EXPECT_EQ(SgrFor(0x1E), "\x1b[0;93;44m");
}

TEST(RenderEndTest, ResetsPlacesAndShowsCursor) {
  EXPECT_EQ(RenderEnd(17, 1), "\x1b[0m\x1b[17;1H\x1b[?25h");
  EXPECT_EQ(RenderEnd(25, 80), "\x1b[0m\x1b[25;80H\x1b[?25h");
}

// A dumb terminal gets lines: the rows that changed down to the last that
// is not blank, trailing blanks dropped, glyphs for every byte.
TEST(RenderLines, SendsChangedRowsAsLinesWithGlyphsAndNoEscape) {
  ScreenImage blank;
  blank.width = 4;
  blank.height = 4;
  // Four columns by four rows: index 8 is row 3, column 1, and index 13 is row 4, column 2.
  blank.cells.assign(16, ScreenCell{});
  ScreenImage first = blank;
  first.cells[0].ch = 'A';
  first.cells[1].ch = 0x1B;  // a caller's ESC shows as its glyph
  first.cells[8].ch = 0x81;
  first.cells[8].attr = 0x1E;  // colours are not shown
  // Blank row 2 still yields a line end because row 3 has text below it; blank row 4 yields
  // nothing.
  EXPECT_EQ(RenderLines(nullptr, first), "A\u2190\r\n\r\n\u00FC\r\n");
  ScreenImage second = first;
  second.cells[13].ch = 'Z';
  // Only row 4 differs, and its leading blank is kept.
  EXPECT_EQ(RenderLines(&first, second), " Z\r\n");
  EXPECT_EQ(RenderLines(&second, second), "");
  // Without an earlier image all rows qualify, but none has text, so there is no last row to send.
  EXPECT_EQ(RenderLines(nullptr, blank), "");
}

}  // namespace
}  // namespace host
