#include "host/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/standard_handles.h"
#include "host/terminal.h"
#include "tests/ending_signals.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_process.h"
#include "tests/support/pseudo_terminal.h"

namespace host {
namespace {

using test_support::ExitedWith;
using test_support::KilledBy;
using test_support::RunInChild;

// The keys come as signals here: no keyboard of a run is read for them.
bool TakeHold() {
  Keyboard keyboard;
  return TakeHoldSignal(keyboard);
}

bool TakePrinter() {
  Keyboard keyboard;
  return TakePrinterSignal(keyboard);
}

TEST(SignalsTest, GermanEditionNotesTheBreakKeys) {
  const int status = RunInChild([] {
    if (!InstallSignals(true)) return 10;
    if (TakeBreakSignal() || TakeHold() || TakePrinter()) return 11;
    (void)raise(SIGINT);
    if (!TakeBreakSignal()) return 12;
    if (TakeBreakSignal()) return 13;  // taking clears it
    (void)raise(SIGTSTP);              // noted, not stopped
    if (!TakeHold() || TakeHold()) return 14;
    (void)raise(SIGUSR1);
    if (!TakePrinter() || TakePrinter()) return 15;
    if (TakeBreakSignal() || TakeHold()) return 16;
    return 0;
  });
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
}

// Each printer signal toggles the echo once: what is taken is whether an odd
// number of them arrived since the last take.
TEST(SignalsTest, PrinterSignalsToggleOnceEach) {
  const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}};
  for (const auto& [presses, toggles] : cases) {
    const int status = RunInChild([presses = presses, toggles = toggles] {
      if (!InstallSignals(true)) return 10;
      for (int press = 0; press < presses; ++press) (void)raise(SIGUSR1);
      if (TakePrinter() != toggles) return 11;
      return TakePrinter() ? 12 : 0;  // taken means cleared
    });
    EXPECT_TRUE(ExitedWith(status, 0)) << presses << " presses: " << status;
  }
}

TEST(SignalsTest, BaseEditionIgnoresBreak) {
  const int status = RunInChild([] {
    if (!InstallSignals(false)) return 10;
    (void)raise(SIGINT);
    return TakeBreakSignal() ? 11 : 0;
  });
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
}

TEST(SignalsTest, BaseEditionLeavesHoldAndPrinterToTheHost) {
  const int status = RunInChild([] {
    if (!InstallSignals(false)) return 10;
    (void)raise(SIGUSR1);
    return 0;
  });
  EXPECT_TRUE(KilledBy(status, SIGUSR1)) << status;
}

TEST(SignalsTest, TerminationEndsTheProcessAsTheSignalWould) {
  for (bool german : {false, true}) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
      const int status = RunInChild([&] {
        if (!InstallSignals(german)) return 10;
        (void)raise(signal_number);
        return 0;
      });
      EXPECT_TRUE(KilledBy(status, signal_number)) << status;
    }
  }
}

TEST(SignalsTest, ClosedPipeDoesNotEndTheRun) {
  const int status = RunInChild([] {
    if (!InstallSignals(false)) return 10;
    int fds[2];
    if (pipe(fds) != 0) return 11;
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    WriteStdout("lost");
    return 0;
  });
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
}

TEST(SignalsTest, HeldTerminationIsActedOnAtRelease) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int status = RunInChild([&] {
    close(fds[0]);
    if (!InstallSignals(true)) return 10;
    HoldTermination();
    HoldTermination();  // holds nest
    (void)raise(SIGTERM);
    (void)raise(SIGINT);
    if (TakeBreakSignal()) return 11;  // held back as well
    ReleaseTermination();
    if (write(fds[1], "a", 1) != 1) return 12;  // still alive
    ReleaseTermination();
    return 0;
  });
  close(fds[1]);
  char buffer[4] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 1);
  close(fds[0]);
  EXPECT_TRUE(KilledBy(status, SIGTERM)) << status;
}

// Every signal that would end the process is held back while a file is
// written and put right, and then ends it as it would have.
TEST(SignalsTest, EveryEndingSignalIsHeldThenEndsTheProcess) {
  for (bool german : {false, true}) {
    for (int signal_number : e2e::EndingSignals(german)) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const int status = RunInChild([&] {
        close(fds[0]);
        if (!InstallSignals(german)) return 10;
        HoldTermination();
        (void)raise(signal_number);
        if (write(fds[1], "a", 1) != 1) return 11;  // still alive
        ReleaseTermination();
        return 0;
      });
      close(fds[1]);
      char buffer[4] = {};
      EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 1) << e2e::SignalName(signal_number);
      close(fds[0]);
      EXPECT_TRUE(KilledBy(status, signal_number))
          << (german ? "German " : "base ") << e2e::SignalName(signal_number) << ": " << status;
    }
  }
}

// The first signal from 1 to SIGRTMAX whose place in the process's signal
// mask is not as `blocked` says; 0 when there is none, -1 when the mask
// cannot be read.
int FirstSignalOtherwiseBlocked(const std::vector<int>& blocked) {
  sigset_t mask;
  if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0) return -1;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    const bool expected = std::find(blocked.begin(), blocked.end(), signal_number) != blocked.end();
    if ((sigismember(&mask, signal_number) == 1) != expected) return signal_number;
  }
  return 0;
}

// A hold blocks the ending signals and the break, and no other signal: the
// stop and continue signals, the resize, the ignored ones and the German
// printer key go on as they would. The release leaves none blocked.
TEST(SignalsTest, HoldBlocksExactlyTheEndingSignalsAndTheBreak) {
  for (bool german : {false, true}) {
    const int status = RunInChild([german] {
      sigset_t none;
      sigemptyset(&none);
      if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return 100;
      if (!InstallSignals(german, TerminalCare::kNone)) return 101;
      std::vector<int> held = e2e::EndingSignals(german);
      held.push_back(SIGINT);
      HoldTermination();
      if (const int wrong = FirstSignalOtherwiseBlocked(held)) return wrong < 0 ? 102 : wrong;
      ReleaseTermination();
      return FirstSignalOtherwiseBlocked({}) == 0 ? 0 : 103;
    });
    // Below 100, the exit code is the signal the hold got wrong.
    EXPECT_TRUE(ExitedWith(status, 0))
        << (german ? "German: " : "base: ") << test_support::DescribeStatus(status);
  }
}

// With no terminal set up there is nothing to give back: the signals that
// end the process keep their default action, which still ends it as the
// signal would, after a hold as during one; the ignored ones and the break
// keys are as with a terminal.
TEST(SignalsTest, WithoutATerminalEndingSignalsKeepTheirDefaultAction) {
  for (bool german : {false, true}) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGRTMIN}) {
      const int status = RunInChild([&] {
        if (!InstallSignals(german, TerminalCare::kNone)) return 10;
        struct sigaction now {};
        sigaction(signal_number, nullptr, &now);
        if (now.sa_handler != SIG_DFL) return 11;
        sigaction(SIGPIPE, nullptr, &now);
        if (now.sa_handler != SIG_IGN) return 12;
        (void)raise(SIGINT);
        if (TakeBreakSignal() != german) return 13;
        HoldTermination();
        (void)raise(signal_number);
        ReleaseTermination();
        return 0;
      });
      EXPECT_TRUE(KilledBy(status, signal_number))
          << (german ? "German " : "base ") << e2e::SignalName(signal_number) << ": " << status;
    }
  }
}

// What the parent set to be ignored (nohup, a background job) stays ignored.
TEST(SignalsTest, SignalsIgnoredAtStartStayIgnored) {
  const std::pair<bool, int> cases[] = {{false, SIGHUP},  {true, SIGHUP}, {false, SIGTERM},
                                        {true, SIGRTMIN}, {true, SIGINT}, {true, SIGTSTP},
                                        {true, SIGUSR1}};
  for (const auto& [german, signal_number] : cases) {
    const int status = RunInChild([german = german, signal_number = signal_number] {
      if (signal(signal_number, SIG_IGN) == SIG_ERR) return 9;
      if (!InstallSignals(german)) return 10;
      (void)raise(signal_number);
      if (TakeBreakSignal() || TakeHold() || TakePrinter()) return 11;
      struct sigaction now {};
      sigaction(signal_number, nullptr, &now);
      return now.sa_handler == SIG_IGN ? 0 : 12;
    });
    EXPECT_TRUE(ExitedWith(status, 0))
        << (german ? "German " : "base ") << e2e::SignalName(signal_number) << ": " << status;
  }
}

// A write past the file size limit fails instead of ending the process.
TEST(SignalsTest, WritePastTheSizeLimitFails) {
  char name[] = "/tmp/callink-limit-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  const int status = RunInChild([fd] {
    if (!InstallSignals(false)) return 10;
    const rlimit limit{4, 4};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    if (write(fd, "abcd", 4) != 4) return 12;
    errno = 0;
    return write(fd, "e", 1) < 0 && errno == EFBIG ? 0 : 13;
  });
  close(fd);
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
}

TEST(SignalsTest, TerminationGivesTheTerminalBack) {
  const test_support::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok()) << terminal.error();

  const int status = RunInChild([&] {
    dup2(terminal.slave(), STDIN_FILENO);
    dup2(terminal.slave(), STDOUT_FILENO);
    if (!StartTerminal() || !InstallSignals(false)) return 10;
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    if ((raw.c_lflag & ICANON) != 0) return 11;
    (void)raise(SIGTERM);
    return 0;
  });
  EXPECT_TRUE(KilledBy(status, SIGTERM)) << status;

  termios after{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_EQ(terminal.WrittenSoFar(), "\x1b[0m\x1b[?25h");
}

// A run with redirected input never takes the terminal, so nothing has given
// it back when the signal comes. Tests before this one in the same binary
// may have: it runs in a fresh process, which starts as a program does.
TEST(SignalsTest, TerminationResetsAttributesWithRedirectedInput) {
  if (!test_support::InFreshProcess()) {
    const int status = test_support::RunThisTestInAFreshProcess();
    EXPECT_TRUE(ExitedWith(status, 0)) << test_support::DescribeStatus(status);
    return;
  }
  const test_support::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok()) << terminal.error();

  const int status = RunInChild([&] {
    const int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, STDIN_FILENO);
    dup2(terminal.slave(), STDOUT_FILENO);
    if (!InstallSignals(true)) return 10;
    WriteStdout("\x1b[1;1H\x1b[0;93;44mA");
    (void)raise(SIGHUP);
    return 0;
  });
  EXPECT_TRUE(KilledBy(status, SIGHUP)) << status;
  EXPECT_EQ(terminal.WrittenSoFar(), "\x1b[1;1H\x1b[0;93;44mA\x1b[0m\x1b[?25h");
}

}  // namespace
}  // namespace host
