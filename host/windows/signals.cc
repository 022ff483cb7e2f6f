#include "host/signals.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "host/terminal.h"
#include "host/windows/console_input.h"

// Windows has no signals: Ctrl+C and Ctrl+Break are the console's control
// events, run by a thread of their own; closing the console window, logging
// off and shutting down end the process after the handler returns. The
// German edition's hold and printer keys come as key events (see
// console_input.h).

namespace host {

namespace {

std::atomic<bool> g_break{false};
std::atomic<bool> g_watch_break{false};
std::atomic<int> g_hold_depth{0};

}  // namespace

// Closing waits while a file is being written and put right: the system
// gives a closing console's processes a few seconds.
BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (g_watch_break) {
        g_break = true;
        SetEvent(BreakWakeEvent());
      }
      return TRUE;  // handled: the process goes on
    default:
      while (g_hold_depth > 0) Sleep(10);
      RestoreTerminal(kPlainTerminalBytes);
      return FALSE;  // the next handler, and the end
  }
}

// One handler for every control event, whatever the terminal care: it also
// keeps Ctrl+C from ending the base edition.
bool InstallSignals(bool watch_break_keys, TerminalCare /*care*/) {
  g_watch_break = watch_break_keys;
  return SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

bool TakeBreakSignal() { return g_break.exchange(false); }

// The keys are read here too: the break watch asks between steps, when no
// one waits for a key.
bool TakeHoldSignal(Keyboard& keyboard) {
  ReadConsoleEvents(keyboard);
  return TakeNote(keyboard.hold_noted);
}

bool TakePrinterSignal(Keyboard& keyboard) {
  ReadConsoleEvents(keyboard);
  return (std::exchange(keyboard.printer_presses, 0U) & 1U) != 0;
}

void HoldTermination() { ++g_hold_depth; }

void ReleaseTermination() { --g_hold_depth; }

}  // namespace host
