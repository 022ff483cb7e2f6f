#pragma once
// Signals that stand in for the DOS break keys, the ones that must give the
// terminal back before the process dies, and job control's stop and
// continue.
//
// What stays process-wide, and why. A signal handler gets no argument but
// the signal's number, and the new-handler none, so whatever they read or
// write must be reachable without one; that state, and only that, lives as
// globals beside its handler:
// - here (signals.cc): the noted break, hold and printer keys (lock-free
//   atomics the handlers set and the run takes); whether SIGUSR1 is the
//   printer key (fixed at install, read by the handlers' set-up); the depth
//   of HoldTermination and the signal mask it saved (the mask is itself
//   process-wide);
// - host/terminal.cc: the terminal's modes as found and the run's raw modes,
//   with whether raw mode is in force and whether it was given back (the
//   ending signals' handler and the stop handler give the terminal back from
//   them), whether the terminal is a dumb one (the stop handler sends it no
//   escape); the noted resize and the count of continues (set by the
//   SIGWINCH and SIGCONT handlers);
// - run/run_end.cc: the run the new-handler ends when an allocation finds
//   no memory, and how far it has got (set by the program's entry, read by
//   the handler alone).
// On Windows the console's control handler, which runs on a thread of its
// own, stands for the signal handlers:
// - host/windows/signals.cc: the noted break, whether the break is watched,
//   and the depth of HoldTermination (the handler waits on it before the
//   process ends);
// - host/windows/console_input.cc: the event that ends a wait for input on
//   a break (the handler sets it);
// - host/windows/terminal.cc: the console's modes, code pages, colours and
//   cursor as found, and whether they were given back (the handler gives
//   them back).
// The hold and printer keys and the size changes, which the Windows console
// reports as input events, are the run's keyboard's (host/keyboard.h).
// Everything else a run changes belongs to the run (system/run_state.h),
// not to the process. Two more things are process-wide without a handler's
// need, on purpose, because the operating system they stand for is the
// process's own: the file seam (host/file_system.h), which tests swap for a
// fake; it keeps nothing of its own: each call gives back its refusal; and,
// on Windows, the environment's texts in code page 437
// (host/windows/process.cc), kept once for the process so that the views
// EnvironmentEntries gives stay valid.

#include "host/keyboard.h"

namespace host {

/// What the handlers do for the terminal.
enum class TerminalCare {
  kNone,        // no terminal is set up: there is nothing to give back
  kGiveBack,    // the signals that end the process give the terminal back
  kJobControl,  // and the stop signals give it back, the continue takes it again
};

/// Installs the handlers. SIGPIPE and SIGXFSZ are ignored, so a write to a
/// closed pipe or past the file size limit fails like any other write. With
/// `watch_break_keys` SIGINT (Ctrl+Break), SIGTSTP (hold) and SIGUSR1
/// (printer echo) are noted; without it SIGINT is ignored. A signal that was
/// ignored when the program started stays ignored. From kGiveBack on, every
/// signal whose default action ends the process restores the terminal first
/// and then ends it as the signal would; with kNone those keep their default
/// action, which ends the process the same way. With kJobControl the stop
/// signals (SIGTTIN, SIGTTOU, and SIGTSTP unless it is the hold) give the
/// terminal back before the process stops, and SIGCONT takes it again and
/// has the screen drawn in full. False when a handler cannot be installed.
bool InstallSignals(bool watch_break_keys, TerminalCare care = TerminalCare::kGiveBack);

/// Each returns whether the signal arrived since the last call, and clears
/// it. A console that hands the hold key over as an input event (Windows)
/// has its events read into `keyboard`, the run's, with the other keys.
bool TakeBreakSignal();
bool TakeHoldSignal(Keyboard& keyboard);

/// Whether the printer echo is to be toggled: true when an odd number of
/// SIGUSR1 (or Ctrl+PrtSc key events) arrived since the last call, as each
/// one toggles it. Clears them.
bool TakePrinterSignal(Keyboard& keyboard);

/// Holds back every signal that would end the process, and SIGINT, while a
/// file is being written and put right; they are acted on when released.
void HoldTermination();
void ReleaseTermination();

}  // namespace host
