#pragma once
// Signals that stand in for the DOS break keys, the ones that must give the
// terminal back before the process dies, and job control's stop and
// continue.

namespace host {

/// Installs the handlers. Every signal whose default action ends the process
/// restores the terminal first and then ends it as the signal would; SIGPIPE
/// and SIGXFSZ are ignored, so a write to a closed pipe or past the file size
/// limit fails like any other write. With `watch_break_keys` SIGINT
/// (Ctrl+Break), SIGTSTP (hold) and SIGUSR1 (printer echo) are noted;
/// without it SIGINT is ignored. A signal that was ignored when the program
/// started stays ignored. With `job_control` (a terminal is set up) the stop
/// signals (SIGTTIN, SIGTTOU, and SIGTSTP unless it is the hold) give the
/// terminal back before the process stops, and SIGCONT takes it again and
/// has the screen drawn in full. False when a handler cannot be installed.
bool InstallSignals(bool watch_break_keys, bool job_control = false);

/// Each returns whether the signal arrived since the last call, and clears it.
bool TakeBreakSignal();
bool TakeHoldSignal();

/// Whether the printer echo is to be toggled: true when an odd number of
/// SIGUSR1 arrived since the last call, as each one toggles it. Clears them.
bool TakePrinterSignal();

/// Holds back every signal that would end the process, and SIGINT, while a
/// file is being written and put right; they are acted on when released.
void HoldTermination();
void ReleaseTermination();

}  // namespace host
