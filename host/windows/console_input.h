#pragma once
// The console's input as DOS keys: every event waiting is read at once,
// its keys queued in the run's keyboard, the break watch's keys (Pause,
// which Ctrl+NumLock gives, and Ctrl+PrtSc) and size changes noted there.

#include <windows.h>

#include <string>

#include "host/keyboard.h"

namespace host {

/// The DOS key of a console key event: a character byte, or 0 and the PC
/// scan code; empty for a key the PC keyboard does not report (a release,
/// a modifier alone, Ctrl+Up, ...).
std::string DosKeyOf(const KEY_EVENT_RECORD& key);

/// What the break watch's keys of a key event say. `printer_down` carries
/// from one event to the next whether a Ctrl+PrtSc press was seen, so that
/// its release is no second one.
enum class WatchedKey { kNone, kHold, kPrinter };
WatchedKey WatchedKeyOf(const KEY_EVENT_RECORD& key, bool& printer_down);

/// Reads every event waiting in the console input into `keyboard` without
/// waiting. False when standard input is no console (or is gone).
bool ReadConsoleEvents(Keyboard& keyboard);

/// The next DOS key queued in `keyboard`; empty when none is queued.
std::string TakeQueuedKey(Keyboard& keyboard);
/// Drops the queued keys and the console's own type-ahead.
void DropQueuedKeys(Keyboard& keyboard);

/// Whether `note` was set, clearing it.
bool TakeNote(bool& note);

/// An event the console's control handler sets on a break, so that a wait
/// for input ends as a signal ends poll(2) on POSIX.
HANDLE BreakWakeEvent();

/// The console's control handler InstallSignals installs (in signals.cc):
/// Ctrl+C and Ctrl+Break are noted as the break when watched, ignored
/// otherwise (TRUE: handled); closing, logging off and shutting down give
/// the console back and let the process end (FALSE).
BOOL WINAPI OnControlEvent(DWORD event);

}  // namespace host
