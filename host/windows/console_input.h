#pragma once
// The console's input as DOS keys: every event waiting is read at once,
// its keys queued for the keyboard, the break watch's keys (Pause, which
// Ctrl+NumLock gives, and Ctrl+PrtSc) and size changes noted. The console
// input is the process's, so the queue and the notes are too.

#include <windows.h>

#include <string>

namespace host {

/// The DOS key of a console key event: a character byte, or 0 and the PC
/// scan code; empty for a key the PC keyboard does not report (a release,
/// a modifier alone, Ctrl+Up, ...).
std::string DosKeyOf(const KEY_EVENT_RECORD& key);

/// What the break watch's keys of a key event say.
enum class WatchedKey { kNone, kHold, kPrinter };
WatchedKey WatchedKeyOf(const KEY_EVENT_RECORD& key);

/// Reads every event waiting in the console input without waiting. False
/// when standard input is no console (or is gone).
bool ReadConsoleEvents();

/// The next queued DOS key; empty when none is queued.
std::string TakeQueuedKey();
bool KeyQueued();
/// Drops the queued keys and the console's own type-ahead.
void DropQueuedKeys();

/// Each returns whether its key (or a size change) was noted since the
/// last call, and clears it; ResizeIsNoted leaves it noted.
bool TakeNotedHold();
bool TakeNotedPrinter();
bool TakeNotedResize();
bool ResizeIsNoted();

/// An event the console's control handler sets on a break, so that a wait
/// for input ends as a signal ends poll(2) on POSIX.
HANDLE BreakWakeEvent();

/// The console's control handler InstallSignals installs (in signals.cc):
/// Ctrl+C and Ctrl+Break are noted as the break when watched, ignored
/// otherwise (TRUE: handled); closing, logging off and shutting down give
/// the console back and let the process end (FALSE).
BOOL WINAPI OnControlEvent(DWORD event);

}  // namespace host
