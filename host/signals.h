#pragma once
// Signals that stand in for the DOS break keys, and the ones that must give
// the terminal back before the process dies.

namespace host {

/// Installs the handlers. SIGTERM and SIGHUP always restore the terminal and
/// then end the process as the signal would. With `watch_break_keys` SIGINT
/// (Ctrl+Break), SIGTSTP (hold) and SIGUSR1 (printer echo) are noted;
/// without it SIGINT is ignored. False when a handler cannot be installed.
bool InstallSignals(bool watch_break_keys);

/// Each returns whether the signal arrived since the last call, and clears it.
bool TakeBreakSignal();
bool TakeHoldSignal();
bool TakePrinterSignal();

/// Holds SIGTERM, SIGHUP and SIGINT back while a file is being written and
/// put right; they are acted on when released.
void HoldTermination();
void ReleaseTermination();

}  // namespace host
