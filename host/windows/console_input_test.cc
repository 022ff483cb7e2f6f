#include "host/windows/console_input.h"

#include <gtest/gtest.h>

#include <string>

#include "host/signals.h"

namespace host {
namespace {

KEY_EVENT_RECORD KeyEvent(WORD virtual_key, char character, DWORD state = 0, bool down = true) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtual_key;
  key.uChar.AsciiChar = character;
  key.dwControlKeyState = state;
  return key;
}

std::string Scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

// The console's key events give the keys the PC keyboard BIOS reports, from
// the same table the terminal decoder uses.
TEST(ConsoleKeyEvents, KeyEventsGiveThePcKeys) {
  struct Case {
    const char* what;
    KEY_EVENT_RECORD key;
    std::string dos_key;
  };
  const Case cases[] = {
      {"a", KeyEvent('A', 'a'), "a"},
      {"\x81 in code page 437", KeyEvent(VK_OEM_1, '\x81'), "\x81"},
      {"Enter", KeyEvent(VK_RETURN, '\r'), "\r"},
      {"Escape", KeyEvent(VK_ESCAPE, 27), "\x1b"},
      {"Backspace", KeyEvent(VK_BACK, 8), "\b"},
      {"Ctrl+C is the byte 3", KeyEvent('C', 3, LEFT_CTRL_PRESSED), "\x03"},
      {"F1", KeyEvent(VK_F1, 0), Scan(59)},
      {"Shift+F1", KeyEvent(VK_F1, 0, SHIFT_PRESSED), Scan(84)},
      {"Ctrl+F1", KeyEvent(VK_F1, 0, RIGHT_CTRL_PRESSED), Scan(94)},
      {"Alt+F1", KeyEvent(VK_F1, 0, LEFT_ALT_PRESSED), Scan(104)},
      {"F12", KeyEvent(VK_F12, 0), Scan(134)},
      {"Up", KeyEvent(VK_UP, 0, ENHANCED_KEY), Scan(72)},
      {"Ctrl+Left", KeyEvent(VK_LEFT, 0, LEFT_CTRL_PRESSED), Scan(115)},
      {"Page Down", KeyEvent(VK_NEXT, 0), Scan(81)},
      {"Delete", KeyEvent(VK_DELETE, 0), Scan(83)},
      {"Alt+X", KeyEvent('X', 'x', LEFT_ALT_PRESSED), Scan(45)},
      {"Alt+1", KeyEvent('1', '1', LEFT_ALT_PRESSED), Scan(120)},
      {"AltGr+Q types @", KeyEvent('Q', '@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), "@"},
      {"Ctrl+Up is not reported", KeyEvent(VK_UP, 0, LEFT_CTRL_PRESSED), ""},
      {"Alt+Backspace is not reported", KeyEvent(VK_BACK, 8, LEFT_ALT_PRESSED), ""},
      {"Shift alone", KeyEvent(VK_SHIFT, 0, SHIFT_PRESSED), ""},
      {"a release", KeyEvent('A', 'a', 0, false), ""},
      {"Ctrl+Break is the control event", KeyEvent(VK_CANCEL, 3, LEFT_CTRL_PRESSED), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosKeyOf(c.key), c.dos_key) << c.what;
}

// Pause (what Ctrl+NumLock sends) holds; Ctrl+PrtSc toggles the printer
// once, whether the console gets its press, its release or both.
TEST(ConsoleKeyEvents, TheWatchedKeys) {
  bool printer_down = false;
  const auto watched = [&](const KEY_EVENT_RECORD& key) { return WatchedKeyOf(key, printer_down); };
  EXPECT_EQ(watched(KeyEvent(VK_PAUSE, 0, LEFT_CTRL_PRESSED)), WatchedKey::kHold);
  EXPECT_EQ(watched(KeyEvent(VK_PAUSE, 0, 0, false)), WatchedKey::kNone);
  const KEY_EVENT_RECORD press = KeyEvent(VK_SNAPSHOT, 0, LEFT_CTRL_PRESSED);
  const KEY_EVENT_RECORD release = KeyEvent(VK_SNAPSHOT, 0, LEFT_CTRL_PRESSED, false);
  EXPECT_EQ(watched(press), WatchedKey::kPrinter);
  EXPECT_EQ(watched(release), WatchedKey::kNone);
  EXPECT_EQ(watched(release), WatchedKey::kPrinter);                // a release alone
  EXPECT_EQ(watched(KeyEvent(VK_SNAPSHOT, 0)), WatchedKey::kNone);  // PrtSc without Ctrl
  EXPECT_EQ(watched(KeyEvent('A', 'a')), WatchedKey::kNone);
}

// Ctrl+Break and Ctrl+C as the console sends them (wine's console sends
// none, so the handler is called as the console would call it).
TEST(ConsoleControlEvents, TheBreakIsNotedOnlyWhenWatched) {
  ASSERT_TRUE(InstallSignals(/*watch_break_keys=*/false));
  TakeBreakSignal();
  EXPECT_EQ(OnControlEvent(CTRL_BREAK_EVENT), TRUE);
  EXPECT_EQ(OnControlEvent(CTRL_C_EVENT), TRUE);
  EXPECT_FALSE(TakeBreakSignal());

  ASSERT_TRUE(InstallSignals(/*watch_break_keys=*/true));
  ResetEvent(BreakWakeEvent());
  EXPECT_EQ(OnControlEvent(CTRL_BREAK_EVENT), TRUE);
  EXPECT_EQ(WaitForSingleObject(BreakWakeEvent(), 0), WAIT_OBJECT_0);  // a wait ends
  EXPECT_TRUE(TakeBreakSignal());
  EXPECT_FALSE(TakeBreakSignal());
  EXPECT_EQ(OnControlEvent(CTRL_C_EVENT), TRUE);
  EXPECT_TRUE(TakeBreakSignal());
  ASSERT_TRUE(InstallSignals(/*watch_break_keys=*/false));
}

}  // namespace
}  // namespace host
