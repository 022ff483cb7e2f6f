#include "host/terminal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/keyboard.h"
#include "host/screen.h"
#include "host/signals.h"

namespace host {
namespace {

// The tests of the console itself need the test's standard handles to be
// one: they are skipped where they are redirected (under ctest), unless
// CALLINK_NEED_CONSOLE is set (the test command runs them once more in a
// terminal, where wine gives the program a console).
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    DWORD mode = 0;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0 ||
        GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) {
      if (getenv("CALLINK_NEED_CONSOLE") != nullptr) FAIL() << "no console";
      GTEST_SKIP() << "standard handles redirected: no console";
    }
    window_ = info.srWindow;
  }

  static void Type(const KEY_EVENT_RECORD& key) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent = key;
    DWORD written = 0;
    ASSERT_NE(WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &written), 0);
  }

  CHAR_INFO CellAt(int row, int col) const {
    CHAR_INFO cell{};
    SMALL_RECT region{static_cast<SHORT>(window_.Left + col), static_cast<SHORT>(window_.Top + row),
                      static_cast<SHORT>(window_.Left + col),
                      static_cast<SHORT>(window_.Top + row)};
    ReadConsoleOutputW(GetStdHandle(STD_OUTPUT_HANDLE), &cell, COORD{1, 1}, COORD{0, 0}, &region);
    return cell;
  }

  SMALL_RECT window_{};
};

ScreenImage Blank() {
  ScreenImage image;
  image.cells.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  return image;
}

// The cells go into the console with the DOS attribute as the console's
// own (14 on 1 is its yellow on blue) and the glyph of their CP437 byte,
// control bytes too; a later draw changes only what changed.
TEST_F(ConsoleTest, CellsAreDrawnWithTheirAttributesAndGlyphs) {
  ScreenImage image = Blank();
  image.cells[0] = {'A', 0x1E};
  image.cells[1] = {0x01, 0x07};  // ☺
  image.cells[2] = {0x1B, 0x07};  // ←, never an escape
  image.cells[3] = {0xDB, 0x9C};  // █, bright red on blue with blink: blink dropped
  image.cursor_row = 2;
  image.cursor_col = 5;
  ASSERT_TRUE(ShowScreen(nullptr, image));
  EXPECT_EQ(CellAt(0, 0).Char.UnicodeChar, L'A');
  EXPECT_EQ(CellAt(0, 0).Attributes & 0xFF, 0x1E);
  EXPECT_EQ(CellAt(0, 1).Char.UnicodeChar, L'\u263A');
  EXPECT_EQ(CellAt(0, 2).Char.UnicodeChar, L'\u2190');
  EXPECT_EQ(CellAt(0, 3).Char.UnicodeChar, L'\u2588');
  EXPECT_EQ(CellAt(0, 3).Attributes & 0xFF, 0x1C);
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
  EXPECT_EQ(info.dwCursorPosition.X, window_.Left + 4);
  EXPECT_EQ(info.dwCursorPosition.Y, window_.Top + 1);

  ScreenImage mono = image;
  mono.monochrome = true;
  ASSERT_TRUE(ShowScreen(nullptr, mono));
  EXPECT_EQ(CellAt(0, 0).Attributes & 0xFF, 0x0F);  // bright yellow: white
  EXPECT_EQ(CellAt(0, 1).Attributes & 0xFF, 0x07);
  EXPECT_EQ(CellAt(0, 3).Attributes & 0xFF, 0x0F);  // blinking: white
  ASSERT_TRUE(ShowScreen(&mono, image));
  EXPECT_EQ(CellAt(0, 0).Attributes & 0xFF, 0x1E);

  ScreenImage next = image;
  next.cells[static_cast<size_t>(image.width) * 3] = {'Z', 0x4F};
  ASSERT_TRUE(ShowScreen(&image, next));
  EXPECT_EQ(CellAt(3, 0).Char.UnicodeChar, L'Z');
  EXPECT_EQ(CellAt(3, 0).Attributes & 0xFF, 0x4F);
  EXPECT_EQ(CellAt(0, 0).Char.UnicodeChar, L'A');
}

KEY_EVENT_RECORD Press(WORD virtual_key, char character, DWORD state = 0) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtual_key;
  key.uChar.AsciiChar = character;
  key.dwControlKeyState = state;
  return key;
}

// Taking the console sets its modes for key events; every way out gives
// back the modes and code pages it was found with.
TEST_F(ConsoleTest, TheModesAreGivenBack) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode_before = 0;
  GetConsoleMode(input, &mode_before);
  const UINT input_page = GetConsoleCP();
  const UINT output_page = GetConsoleOutputCP();
  ASSERT_TRUE(StartTerminal());
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0U);
  EXPECT_EQ(GetConsoleCP(), 437U);
  ASSERT_TRUE(ShowScreen(nullptr, Blank()));
  EXPECT_EQ(GetConsoleOutputCP(), 437U);
  RestoreTerminal(kPlainTerminalBytes);
  GetConsoleMode(input, &mode);
  EXPECT_EQ(mode, mode_before);
  EXPECT_EQ(GetConsoleCP(), input_page);
  EXPECT_EQ(GetConsoleOutputCP(), output_page);
}

// Key events typed into the console come out of the keyboard as DOS keys;
// Pause is the hold the break watch takes, not a key; a size change is a
// resize.
TEST_F(ConsoleTest, KeysComeFromTheConsoleInput) {
  Keyboard keyboard;
  DiscardInput(keyboard);
  Type(Press(VK_F1, 0));
  Type(Press('A', 'a'));
  Type(Press(VK_PAUSE, 0, LEFT_CTRL_PRESSED));
  Type(Press('X', 'x', LEFT_ALT_PRESSED));
  WaitForStdin(keyboard);  // returns: events are waiting
  EXPECT_EQ(PollTerminalKey(keyboard).key, std::string("\0;", 2));
  EXPECT_EQ(PollTerminalKey(keyboard).key, "a");
  EXPECT_EQ(PollTerminalKey(keyboard).key, std::string("\0-", 2));
  EXPECT_EQ(PollTerminalKey(keyboard).key, "");
  EXPECT_TRUE(TakeHoldSignal(keyboard));
  EXPECT_FALSE(TakeHoldSignal(keyboard));

  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = COORD{100, 40};
  DWORD written = 0;
  ASSERT_NE(WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &resize, 1, &written), 0);
  int width = 0;
  int height = 0;
  TerminalSize(&width, &height);
  EXPECT_TRUE(TakeResize(keyboard, width, height));
  EXPECT_FALSE(TakeResize(keyboard, width, height));
  EXPECT_TRUE(TakeResize(keyboard, width + 1, height));  // a console that sends no event
}

// Ctrl+Break is the console's control event: the German run's watch notes
// it, and a wait for input ends on it.
TEST_F(ConsoleTest, CtrlBreakIsTheBreak) {
  ASSERT_TRUE(InstallSignals(/*watch_break_keys=*/true));
  TakeBreakSignal();
  // wine's console in a terminal sends none (it refuses the call).
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) == 0)
    GTEST_SKIP() << "this console sends no control events";
  Keyboard keyboard;
  DiscardInput(keyboard);
  WaitForStdin(keyboard);  // would block for good without the break
  bool noted = false;
  for (int i = 0; i < 200 && !noted; ++i) {
    noted = TakeBreakSignal();
    if (!noted) Sleep(10);
  }
  EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace host
