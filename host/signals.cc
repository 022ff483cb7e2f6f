#include "host/signals.h"

#include <signal.h>

#include "host/terminal.h"

namespace host {
namespace {

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_hold = 0;
volatile sig_atomic_t g_printer = 0;

int g_hold_depth = 0;
sigset_t g_mask_before_hold;

void NoteBreak(int /*signal_number*/) { g_break = 1; }
void NoteHold(int /*signal_number*/) { g_hold = 1; }
void NotePrinter(int /*signal_number*/) { g_printer = 1; }

// Gives the terminal back, then lets the signal end the process as it would
// have without a handler, so the exit status names the signal. The signal is
// blocked while the handler runs; it is delivered, now with the default
// action, as the handler returns.
void GiveBackAndDie(int signal_number) {
  RestoreTerminalFromSignal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  (void)raise(signal_number);
}

bool Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (handler != SIG_IGN && handler != SIG_DFL) {
    // No other handler runs inside this one.
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGUSR1);
  }
  return sigaction(signal_number, &action, nullptr) == 0;
}

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

bool Take(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

bool InstallSignals(bool watch_break_keys) {
  bool ok = true;
  // Signals that end the process: the terminal is given back first. Besides
  // SIGTERM and SIGHUP this covers the crashes and SIGQUIT, which would
  // otherwise leave the terminal in raw mode.
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    ok = Install(signal_number, GiveBackAndDie) && ok;
  }
  // A write to a closed pipe fails like any other write, which is ignored,
  // instead of ending the run.
  ok = Install(SIGPIPE, SIG_IGN) && ok;
  if (watch_break_keys) {
    ok = Install(SIGINT, NoteBreak) && ok;
    ok = Install(SIGTSTP, NoteHold) && ok;
    ok = Install(SIGUSR1, NotePrinter) && ok;
  } else {
    ok = Install(SIGINT, SIG_IGN) && ok;
    // SIGUSR1 still ends the base edition as it would by default, but the
    // terminal is given back first.
    ok = Install(SIGUSR1, GiveBackAndDie) && ok;
  }
  return ok;
}

bool TakeBreakSignal() { return Take(g_break); }
bool TakeHoldSignal() { return Take(g_hold); }
bool TakePrinterSignal() { return Take(g_printer); }

void HoldTermination() {
  if (g_hold_depth++ > 0) return;
  const sigset_t set = TerminationSignals();
  sigprocmask(SIG_BLOCK, &set, &g_mask_before_hold);
}

void ReleaseTermination() {
  if (g_hold_depth == 0 || --g_hold_depth > 0) return;
  // Back to the mask from before the hold: what arrived meanwhile is
  // delivered now.
  sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

}  // namespace host
