#include "host/windows/console_input.h"

#include <algorithm>
#include <utility>

#include "host/keys.h"

namespace host {

namespace {

bool Has(DWORD state, DWORD keys) { return (state & keys) != 0; }

bool NamedKeyOf(WORD virtual_key, NamedKey* key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    *key = static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (virtual_key - VK_F1));
    return true;
  }
  switch (virtual_key) {
    case VK_UP: *key = NamedKey::kUp; return true;
    case VK_DOWN: *key = NamedKey::kDown; return true;
    case VK_LEFT: *key = NamedKey::kLeft; return true;
    case VK_RIGHT: *key = NamedKey::kRight; return true;
    case VK_HOME: *key = NamedKey::kHome; return true;
    case VK_END: *key = NamedKey::kEnd; return true;
    case VK_PRIOR: *key = NamedKey::kPgUp; return true;
    case VK_NEXT: *key = NamedKey::kPgDn; return true;
    case VK_INSERT: *key = NamedKey::kIns; return true;
    case VK_DELETE: *key = NamedKey::kDel; return true;
    default: return false;
  }
}

std::string ScanKey(int code) {
  if (code == 0) return {};
  return std::string{'\0', static_cast<char>(code)};
}

}  // namespace

// AltGr is Ctrl and Alt at once: what it types is a character.
std::string DosKeyOf(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == 0) return {};
  const DWORD state = key.dwControlKeyState;
  const bool alt = Has(state, LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = Has(state, LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const auto character = static_cast<char>(key.uChar.AsciiChar);
  KeyModifier modifier = KeyModifier::kNone;
  if (alt && !ctrl) {
    modifier = KeyModifier::kAlt;
  } else if (ctrl) {
    modifier = KeyModifier::kCtrl;
  } else if (Has(state, SHIFT_PRESSED)) {
    modifier = KeyModifier::kShift;
  }
  if (NamedKey named; NamedKeyOf(key.wVirtualKeyCode, &named))
    return ScanKey(PcScanCode(named, alt && ctrl ? KeyModifier::kAlt : modifier));
  if (modifier == KeyModifier::kAlt) {
    const WORD virtual_key = key.wVirtualKeyCode;
    const bool letter_or_digit =
        (virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9');
    return letter_or_digit ? ScanKey(AltScanCode(static_cast<char>(virtual_key))) : std::string();
  }
  if (key.wVirtualKeyCode == VK_CANCEL) return {};  // Ctrl+Break is the control event
  if (character != '\0') return std::string(1, character);
  return {};
}

WatchedKey WatchedKeyOf(const KEY_EVENT_RECORD& key, bool& printer_down) {
  if (key.wVirtualKeyCode == VK_PAUSE) {
    return key.bKeyDown != 0 ? WatchedKey::kHold : WatchedKey::kNone;
  }
  const bool ctrl = Has(key.dwControlKeyState, LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  if (key.wVirtualKeyCode != VK_SNAPSHOT || !ctrl) return WatchedKey::kNone;
  // The console often gets only the release of PrtSc (the system takes the
  // press): either counts, a press and its release once.
  if (key.bKeyDown != 0) {
    printer_down = true;
    return WatchedKey::kPrinter;
  }
  const bool counted = printer_down;
  printer_down = false;
  return counted ? WatchedKey::kNone : WatchedKey::kPrinter;
}

namespace {

void TakeEvent(const INPUT_RECORD& record, Keyboard& keyboard) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    keyboard.resize_noted = true;
    return;
  }
  if (record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  switch (WatchedKeyOf(key, keyboard.printer_down)) {
    case WatchedKey::kHold: keyboard.hold_noted = true; return;
    case WatchedKey::kPrinter: ++keyboard.printer_presses; return;
    case WatchedKey::kNone: break;
  }
  const std::string dos_key = DosKeyOf(key);
  for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) keyboard.pending += dos_key;
}

}  // namespace

bool ReadConsoleEvents(Keyboard& keyboard) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(input, &waiting) == 0) return false;
    if (waiting == 0) return true;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (ReadConsoleInputA(input, records, std::min<DWORD>(waiting, 64), &got) == 0) return false;
    for (DWORD i = 0; i < got; ++i) TakeEvent(records[i], keyboard);
  }
}

std::string TakeQueuedKey(Keyboard& keyboard) {
  std::string& keys = keyboard.pending;
  if (keys.empty()) return {};
  const size_t length = keys[0] == '\0' && keys.size() > 1 ? 2 : 1;
  std::string key = keys.substr(0, length);
  keys.erase(0, length);
  return key;
}

void DropQueuedKeys(Keyboard& keyboard) {
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  keyboard.pending.clear();
}

bool TakeNote(bool& note) { return std::exchange(note, false); }

HANDLE BreakWakeEvent() {
  static HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return wake;
}

}  // namespace host
