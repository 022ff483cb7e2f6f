#include "host/signals.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

#include "host/terminal.h"

namespace host {
namespace {

// Handlers may touch only lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

std::atomic<bool> g_break{false};
std::atomic<bool> g_hold{false};
// Counted, not flagged: each signal toggles the echo, so two that arrive
// before the next check cancel out. Wrapping keeps the parity.
std::atomic<unsigned> g_printer_toggles{0};

// SIGUSR1 is the printer key rather than a signal that ends the process.
bool g_printer_watched = false;

int g_hold_depth = 0;
sigset_t g_mask_before_hold;

// Signals whose default action ends the process, with or without a core
// dump, besides SIGINT and SIGUSR1, which the editions treat as keys, and
// the real-time signals. SIGXFSZ is not here: it is ignored, so that a write
// past the file size limit fails and the file is put back.
constexpr int kEndingSignals[] = {
    SIGHUP,
    SIGQUIT,
    SIGILL,
    SIGTRAP,
    SIGABRT,
    SIGBUS,
    SIGFPE,
    SIGSEGV,
    SIGUSR2,
    SIGALRM,
    SIGTERM,
    SIGXCPU,
    SIGVTALRM,
    SIGPROF,
    SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,  // SIGIO on Linux
#endif
#ifdef __linux__
    // Elsewhere these are missing or ignored by default.
    SIGSTKFLT,
    SIGPWR,
#endif
};

// The signals a hold leaves alone: those that do not end the process or
// cannot be held, and the two that are ignored. Every other one is held:
// the ending signals above and SIGINT (and SIGUSR1 unless it is the printer
// key). Taking these out of a full set costs a dozen calls where adding the
// held ones would cost fifty.
constexpr int kNeverHeld[] = {
    SIGKILL, SIGSTOP, SIGCHLD,  SIGCONT, SIGTSTP, SIGTTIN,
    SIGTTOU, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ,
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGINFO
    SIGINFO,
#endif
};

template <typename Action>
void ForEachEndingSignal(Action action) {
  for (int signal_number : kEndingSignals) action(signal_number);
  if (!g_printer_watched) action(SIGUSR1);
#ifdef SIGRTMIN
  const int last = SIGRTMAX;
  for (int signal_number = SIGRTMIN; signal_number <= last; ++signal_number) action(signal_number);
#endif
}

void NoteBreak(int /*signal_number*/) { g_break.store(true); }
void NoteHold(int /*signal_number*/) { g_hold.store(true); }
void NotePrinter(int /*signal_number*/) { g_printer_toggles.fetch_add(1); }

// Gives the terminal back, then lets the signal end the process as it would
// have without a handler, so the exit status names the signal. The signal is
// blocked while the handler runs; it is delivered, now with the default
// action, as the handler returns.
void GiveBackAndDie(int signal_number) {
  RestoreTerminal(kPlainTerminalBytes);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  (void)raise(signal_number);
}

// A stop signal: gives the terminal back, then stops the process as the
// signal would have without a handler (so the shell sees which one it was,
// and a job no shell can continue, an orphaned one, is not stopped at all).
// On continuing, takes the terminal again. Every signal is blocked while
// the handler runs, SIGTTOU among them, so setting the modes cannot stop
// the process inside it should the shell take the terminal meanwhile.
void GiveBackAndStop(int signal_number) {
  const int saved_errno = errno;
  SuspendTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &stop, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  (void)raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &ours, nullptr);
  ResumeTerminal();
  errno = saved_errno;
}

// SIGCONT also after a stop the program could not see coming (SIGSTOP).
void TakeTerminalAgain(int /*signal_number*/) { ResumeTerminal(); }

bool WasIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The action that runs `handler` (or ignores the signal); no handler runs
// inside another.
struct sigaction ActionOf(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  return action;
}

// Sets the action for a signal, unless whoever started the program had it
// ignored (nohup, a background job): that choice stands. Runs with every
// signal blocked, so one that arrives meanwhile is pending, and a pending
// signal that is ignored again is discarded.
bool Install(int signal_number, const struct sigaction& action) {
  struct sigaction previous;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled in below
  if (sigaction(signal_number, &action, &previous) != 0) return false;
  if (!WasIgnored(previous)) return true;
  return sigaction(signal_number, &previous, nullptr) == 0;
}

bool IsRealTime(int signal_number) {
#ifdef SIGRTMIN
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
#else
  return false;
#endif
}

// Stop signals that are not a key of the edition, and the continue.
bool InstallJobControl(bool watch_break_keys) {
  const struct sigaction stop = ActionOf(GiveBackAndStop);
  bool ok = Install(SIGTTIN, stop) && Install(SIGTTOU, stop);
  if (!watch_break_keys) ok = Install(SIGTSTP, stop) && ok;
  return Install(SIGCONT, ActionOf(TakeTerminalAgain)) && ok;
}

bool InstallGiveBack() {
  bool ok = true;
  const struct sigaction give_back = ActionOf(GiveBackAndDie);
  ForEachEndingSignal([&ok, &give_back](int signal_number) {
    // A host tool (a debugger, an instrumenting runner) may keep a real-time
    // signal for itself and refuse a handler; that one is left to it.
    if (!Install(signal_number, give_back) && !IsRealTime(signal_number)) ok = false;
  });
  return ok;
}

bool InstallAll(bool watch_break_keys, TerminalCare care) {
  bool ok = care == TerminalCare::kNone || InstallGiveBack();
  const struct sigaction ignore = ActionOf(SIG_IGN);
  ok = Install(SIGPIPE, ignore) && ok;
  ok = Install(SIGXFSZ, ignore) && ok;
  if (watch_break_keys) {
    ok = Install(SIGINT, ActionOf(NoteBreak)) && ok;
    ok = Install(SIGTSTP, ActionOf(NoteHold)) && ok;
    ok = Install(SIGUSR1, ActionOf(NotePrinter)) && ok;
  } else {
    ok = Install(SIGINT, ignore) && ok;
  }
  if (care == TerminalCare::kJobControl) ok = InstallJobControl(watch_break_keys) && ok;
  return ok;
}

// The break is held back as well; the printer key is not, as a second
// press held back with the first would be lost.
sigset_t HeldSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int signal_number : kNeverHeld) sigdelset(&set, signal_number);
  if (g_printer_watched) sigdelset(&set, SIGUSR1);
  return set;
}

}  // namespace

bool InstallSignals(bool watch_break_keys, TerminalCare care) {
  g_printer_watched = watch_break_keys;
  // With no handler to install, only signals to be ignored, no signal can
  // run anything meanwhile: nothing to block.
  if (!watch_break_keys && care == TerminalCare::kNone) return InstallAll(false, care);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  if (sigprocmask(SIG_BLOCK, &all, &before) != 0) return false;
  const bool ok = InstallAll(watch_break_keys, care);
  return sigprocmask(SIG_SETMASK, &before, nullptr) == 0 && ok;
}

bool TakeBreakSignal() { return g_break.exchange(false); }
// The keys come as signals here, never as input: the keyboard is not read.
bool TakeHoldSignal(Keyboard& /*keyboard*/) { return g_hold.exchange(false); }
bool TakePrinterSignal(Keyboard& /*keyboard*/) { return (g_printer_toggles.exchange(0) & 1U) != 0; }

void HoldTermination() {
  if (g_hold_depth++ > 0) return;
  const sigset_t set = HeldSignals();
  sigprocmask(SIG_BLOCK, &set, &g_mask_before_hold);
}

void ReleaseTermination() {
  if (g_hold_depth == 0 || --g_hold_depth > 0) return;
  // Back to the mask from before the hold: what arrived meanwhile is
  // delivered now.
  sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

}  // namespace host
