#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/clock.h"
#include "host/keyboard.h"
#include "host/keys.h"
#include "host/printer.h"
#include "host/standard_handles.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace host {
namespace {

// Moves a descriptor above the standard ones, so that a closed standard
// handle (as under CI) is never taken by it.
int High(int fd) {
  if (fd < 0) return fd;
  // Takes the lowest free number from 10 up. The descriptor passed in is closed, so the caller
  // owns only the returned one; a negative one is handed back as it came.
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

// Puts `fd` in place of a standard handle for one scope.
class HandleSwap {
 public:
  // The duplicate has to be made before dup2, which closes whatever `standard` referred to. `fd`
  // itself stays open and is still the caller's to close.
  HandleSwap(int standard, int fd) : standard_(standard) {
    saved_ = fcntl(standard, F_DUPFD_CLOEXEC, 10);  // -1: it was closed
    dup2(fd, standard);
  }
  ~HandleSwap() {
    if (saved_ >= 0) {
      dup2(saved_, standard_);
      close(saved_);
    } else {
      // The handle was closed before the swap, so it is left closed again rather than pointing at
      // the test's descriptor.
      close(standard_);
    }
  }

 private:
  int standard_;
  int saved_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok()) << pty_.error();
    // No swap is in force here, but the call also empties the decoder, which could still hold keys
    // a former test left unread.
    DiscardInput();
  }
  void TearDown() override { DiscardInput(); }

  test_support::PseudoTerminal pty_;
};

TEST_F(TerminalTest, RawModeIsSetAndGivenBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &before), 0);
  // Line mode must be on at first, or the checks below could not tell that raw mode turned it off.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    HandleSwap in(STDIN_FILENO, pty_.slave());
    EXPECT_TRUE(StdinIsTerminal());
    ASSERT_TRUE(StartTerminal());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty_.slave(), &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR));
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    // Standard output is not swapped in this test, so no final bytes are given: they could reach
    // the runner's own output.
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
    HandleSwap in(STDIN_FILENO, pty_.slave());
    HandleSwap out(STDOUT_FILENO, pty_.slave());
    ASSERT_TRUE(StartTerminal());
    RestoreTerminal("\x1b[0mend");
    RestoreTerminal("again");
  }
  EXPECT_EQ(pty_.WrittenSoFar(), "\x1b[0mend");
}

TEST_F(TerminalTest, WriteStdoutSendsEveryByte) {
  std::string big(100000, 'x');
  std::string shown;
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave());
    // The terminal's buffer holds far less than 100000 bytes, so without a reader at the same time
    // the write would block for good.
    std::thread reader([&] {
      shown = pty_.ReadUntil([&](std::string_view so_far) { return so_far.size() >= big.size(); });
    });
    WriteStdout(big);
    reader.join();
  }
  // Picks up anything sent beyond the expected size, so bytes written twice fail the check as well
  // as lost ones.
  shown += pty_.WrittenSoFar();
  EXPECT_EQ(shown.size(), big.size());
}

TEST_F(TerminalTest, SizeOfTheTerminalOrTheDefault) {
  // Rows come first here, columns second; TerminalSize takes the width first.
  ASSERT_TRUE(pty_.SetSize(43, 132));
  int width = 0;
  int height = 0;
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave());
    TerminalSize(&width, &height);
  }
  EXPECT_EQ(width, 132);
  EXPECT_EQ(height, 43);

  // A terminal may report 0 x 0 when nobody has set its size. The variables still hold 132 and 43,
  // so the default has to be written over them.
  ASSERT_TRUE(pty_.SetSize(0, 0));
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave());
    TerminalSize(&width, &height);
  }
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    HandleSwap out(STDOUT_FILENO, fds[1]);
    TerminalSize(&width, &height);
  }
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);
}

TEST_F(TerminalTest, KeysAreDecodedOneAtATime) {
  HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  EXPECT_EQ(PollTerminalKey().key, "");

  // Four keys in one write: a letter, F1 as an escape sequence, Enter, and the 0x7f that becomes a
  // backspace, 0x08.
  pty_.Type("a\x1bOP\r\x7f");
  EXPECT_EQ(PollTerminalKey().key, "a");
  WaitForStdin();  // returns at once: the rest was read with the 'a'
  // The length is given because the key starts with a NUL, which would end a plain literal at
  // once.
  EXPECT_EQ(PollTerminalKey().key, std::string("\0\x3b", 2));
  EXPECT_EQ(PollTerminalKey().key, "\r");
  EXPECT_EQ(PollTerminalKey().key, "\x08");
  EXPECT_EQ(PollTerminalKey().key, "");
  EXPECT_EQ(pty_.WrittenSoFar(), "");  // nothing echoed
  RestoreTerminal({});
}

TEST_F(TerminalTest, LoneEscapeIsTheEscapeKeyAfterTheTimeout) {
  HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PollTerminalKey().key, "\x1b");
  const auto waited = std::chrono::steady_clock::now() - start;
  // An escape may be the start of a sequence, so the poll waits for more before it settles. The 5
  // ms allow for timer rounding.
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeTimeoutMs - 5));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  RestoreTerminal({});
}

TEST_F(TerminalTest, SequenceSplitAcrossReadsIsJoined) {
  HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1");
  std::thread rest([&] {
    // Has to stay shorter than kEscapeTimeoutMs, or the first part would be given up before the
    // rest arrives. Joined, the bytes are "\x1b[15;5~".
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Not Type: the read under test takes the bytes as they come.
    EXPECT_EQ(write(pty_.master(), "5;5~", 4), 4);
  });
  EXPECT_EQ(PollTerminalKey().key, std::string("\0b", 2));  // Ctrl+F5, 98
  rest.join();
  RestoreTerminal({});
}

TEST_F(TerminalTest, DroppedKeysAreSkipped) {
  HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1;5A");
  EXPECT_EQ(PollTerminalKey().key, "");
  pty_.Type("\x1b[1;5B\x1b\x7fx");
  // One poll passes over two dropped sequences to reach the 'x', instead of returning empty for
  // each.
  EXPECT_EQ(PollTerminalKey().key, "x");
  RestoreTerminal({});
}

TEST_F(TerminalTest, DiscardDropsTypeAheadAndPendingBytes) {
  HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("abc");
  EXPECT_EQ(PollTerminalKey().key, "a");  // "bc" now wait in the decoder
  // These bytes are still in the terminal's queue while "bc" is in the decoder, so the discard has
  // to clear both places.
  pty_.Type("def");
  DiscardInput();
  EXPECT_EQ(PollTerminalKey().key, "");
  RestoreTerminal({});
}

TEST(RedirectedInputTest, OneByteAtATimeThenEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\xfe", 2), 2);
  // With the write end closed, the third poll meets the end of input rather than an empty pipe.
  close(fds[1]);
  const int read_end = High(fds[0]);
  KeyRead first;
  KeyRead second;
  KeyRead third;
  {
    HandleSwap in(STDIN_FILENO, read_end);
    WaitForStdin();
    first = PollRedirectedInput();
    second = PollRedirectedInput();
    third = PollRedirectedInput();
  }
  close(read_end);
  EXPECT_EQ(first.key, "x");
  EXPECT_FALSE(first.end_of_input);
  EXPECT_EQ(second.key, "\xfe");
  EXPECT_TRUE(third.end_of_input);
  EXPECT_EQ(third.key, "");
}

TEST(RedirectedInputTest, AnEmptyOpenPipeGivesNothingYet) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int read_end = High(fds[0]);
  KeyRead before;
  KeyRead after;
  {
    HandleSwap in(STDIN_FILENO, read_end);
    // Must return without waiting: the byte is written by this same thread afterwards, so a
    // blocking read would never end.
    before = PollRedirectedInput();
    EXPECT_EQ(write(fds[1], "z", 1), 1);
    WaitForStdin();
    after = PollRedirectedInput();
  }
  close(read_end);
  close(fds[1]);
  EXPECT_FALSE(before.end_of_input);
  EXPECT_EQ(before.key, "");
  EXPECT_FALSE(after.end_of_input);
  EXPECT_EQ(after.key, "z");
}

TEST(RedirectedInputTest, ClosedInputIsTheEnd) {
  KeyRead read;
  {
    // HandleSwap always puts a descriptor in place, so the closing and putting back are done by
    // hand here.
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    close(STDIN_FILENO);
    WaitForStdin();  // returns at once
    read = PollRedirectedInput();
    if (saved >= 0) {
      dup2(saved, STDIN_FILENO);
      close(saved);
    }
  }
  EXPECT_TRUE(read.end_of_input);
}

// In a child, whose signal handlers and mask the test process does not share:
// standard input an empty pipe that stays open, so only a resize can end a
// wait. Exits 0 when each resize is noted once and ends the wait, at once
// when it came before it; a wait that does not end is cut by the alarm.
[[noreturn]] void WaitThroughResizes(int ready_fd) {
  // Each failing step has an exit code of its own, 10 to 16, so the status the parent prints tells
  // which one it was.
  alarm(5);
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) != STDIN_FILENO) _exit(10);
  if (!WatchResizes()) _exit(11);
  if (TakeResize()) _exit(12);
  // raise returns only after the handler has run, so the resize is already noted when the wait
  // starts.
  if (raise(SIGWINCH) != 0) _exit(13);  // before the wait
  WaitForStdin();
  if (!TakeResize() || TakeResize()) _exit(14);
  // The parent sends the next one once told the wait is about to begin.
  if (write(ready_fd, "r", 1) != 1) _exit(15);
  WaitForStdin();
  _exit(TakeResize() ? 0 : 16);
}

TEST(ResizeWatchTest, EachResizeIsNotedOnceAndEndsAWait) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = test_support::StartInChild([&]() -> int { WaitThroughResizes(ready[1]); });
  // Once the parent's copy is closed, a child that dies early makes the read below return 0
  // instead of hanging.
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Gives the child time to enter the wait. Should the signal come sooner, the noted resize still
  // ends the wait, so the result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGWINCH);
  const int status = test_support::WaitForChild(pid);
  EXPECT_EQ(test_support::DescribeStatus(status), "exit 0");
}

// The printer is opened once per process, so each case runs in a child.
std::string FileContent(const std::string& path) {
  // A file that is missing reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir_), nullptr);
    path_ = std::string(dir_) + "/lpt1";
  }
  void TearDown() override {
    (void)std::remove(path_.c_str());
    // rmdir takes only an empty folder, so the file has to go first.
    rmdir(dir_);
  }

  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char dir_[32] = "/tmp/callink_printer_XXXXXX";
  std::string path_;
};

TEST_F(PrinterTest, AppendsToTheConfiguredFile) {
  {
    std::ofstream existing(path_, std::ios::binary);
    existing << "old ";
  }
  const int status = test_support::RunInChild([this] {
    setenv("CALLINK_PRINTER", path_.c_str(), 1);
    AppendToPrinter("one ");
    unsetenv("CALLINK_PRINTER");  // opened once and kept
    AppendToPrinter("two\r\n");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(FileContent(path_), "old one two\r\n");
}

TEST_F(PrinterTest, CreatesAMissingFile) {
  const int status = test_support::RunInChild([this] {
    setenv("CALLINK_PRINTER", path_.c_str(), 1);
    AppendToPrinter("x");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(FileContent(path_), "x");
}

TEST_F(PrinterTest, UnavailablePrinterIsDroppedAndNotTriedAgain) {
  const int status = test_support::RunInChild([this] {
    // The folder "lpt1.d" does not exist, and opening a file creates no folders, so the open
    // fails.
    const std::string missing_dir = path_ + ".d/lpt1";
    setenv("CALLINK_PRINTER", missing_dir.c_str(), 1);
    AppendToPrinter("lost");
    // This path could be opened, yet the text is dropped too: the first failure is remembered for
    // the process.
    setenv("CALLINK_PRINTER", path_.c_str(), 1);
    AppendToPrinter("lost too");
    return 0;
  });
  EXPECT_TRUE(test_support::ExitedWith(status, 0)) << test_support::DescribeStatus(status);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

TEST(SleepTest, SleepsAboutAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  SleepMilliseconds(20);
  // Only the lower bound is checked, as a busy machine can stretch a sleep by any amount.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace host
