#include "host/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/keyboard.h"
#include "host/standard_handles.h"
#include "tests/support/child_process.h"
#include "tests/support/handle_swap.h"
#include "tests/support/pseudo_terminal.h"

namespace host {
namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()) << pty_.error(); }

  test_support::PseudoTerminal pty_;
};

TEST_F(TerminalTest, RawModeIsSetAndGivenBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
    EXPECT_TRUE(StdinIsTerminal());
    ASSERT_TRUE(StartTerminal());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty_.slave(), &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR));
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    RestoreTerminal({});
    RestoreTerminal({});  // a second call changes nothing
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST_F(TerminalTest, FinalBytesGoToTheTerminalOnce) {
  {
    test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
    test_support::HandleSwap out(STDOUT_FILENO, pty_.slave());
    ASSERT_TRUE(StartTerminal());
    RestoreTerminal("\x1b[0mend");
    RestoreTerminal("again");
  }
  EXPECT_EQ(pty_.WrittenSoFar(), "\x1b[0mend");
}

TEST_F(TerminalTest, SizeOfTheTerminalOrTheDefault) {
  ASSERT_TRUE(pty_.SetSize(43, 132));
  int width = 0;
  int height = 0;
  {
    test_support::HandleSwap out(STDOUT_FILENO, pty_.slave());
    TerminalSize(&width, &height);
  }
  EXPECT_EQ(width, 132);
  EXPECT_EQ(height, 43);

  ASSERT_TRUE(pty_.SetSize(0, 0));
  {
    test_support::HandleSwap out(STDOUT_FILENO, pty_.slave());
    TerminalSize(&width, &height);
  }
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    test_support::HandleSwap out(STDOUT_FILENO, fds[1]);
    TerminalSize(&width, &height);
  }
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);
}

// In a child, whose signal handlers and mask the test process does not share:
// standard input an empty pipe that stays open, so only a resize can end a
// wait. Exits 0 when each resize is noted once and ends the wait, at once
// when it came before it; a wait that does not end is cut by the alarm.
[[noreturn]] void WaitThroughResizes(int ready_fd) {
  alarm(5);
  Keyboard keyboard;
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) != STDIN_FILENO) _exit(10);
  if (!WatchResizes()) _exit(11);
  if (TakeResize(keyboard, kDosScreenWidth, kDosScreenHeight)) _exit(12);
  if (raise(SIGWINCH) != 0) _exit(13);  // before the wait
  WaitForStdin(keyboard);
  if (!TakeResize(keyboard, kDosScreenWidth, kDosScreenHeight) ||
      TakeResize(keyboard, kDosScreenWidth, kDosScreenHeight))
    _exit(14);
  // The parent sends the next one once told the wait is about to begin.
  if (write(ready_fd, "r", 1) != 1) _exit(15);
  WaitForStdin(keyboard);
  _exit(TakeResize(keyboard, kDosScreenWidth, kDosScreenHeight) ? 0 : 16);
}

TEST(ResizeWatchTest, EachResizeIsNotedOnceAndEndsAWait) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = test_support::StartInChild([&]() -> int { WaitThroughResizes(ready[1]); });
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGWINCH);
  const int status = test_support::WaitForChild(pid);
  EXPECT_EQ(test_support::DescribeStatus(status), "exit 0");
}

}  // namespace
}  // namespace host
