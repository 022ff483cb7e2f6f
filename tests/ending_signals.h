#pragma once
// The signals whose default action ends a process, for the tests that check
// each one gives the terminal back and still ends the process as it would.

#include <signal.h>

#include <string>
#include <vector>

namespace e2e {

/// Every signal that ends a process by default, but for the ones an edition
/// gives a meaning of its own: SIGINT in both, SIGUSR1 in the German edition,
/// and SIGXFSZ, which both ignore.
inline std::vector<int> EndingSignals(bool german) {
  std::vector<int> signals = {SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGSEGV,   SIGUSR2, SIGALRM,
                              SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef __linux__
  signals.push_back(SIGSTKFLT);
  signals.push_back(SIGPWR);
#endif
  if (!german) signals.push_back(SIGUSR1);
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
  return signals;
}

/// "SIGHUP", "SIGRTMIN_3": a name that can stand in a test's name.
inline std::string SignalName(int signal_number) {
  if (signal_number >= SIGRTMIN) return "SIGRTMIN_" + std::to_string(signal_number - SIGRTMIN);
  const char* abbreviation = sigabbrev_np(signal_number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : std::to_string(signal_number);
}

}  // namespace e2e
