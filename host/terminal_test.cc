#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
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

namespace host {
namespace {

// Moves a descriptor above the standard ones, so that a closed standard
// handle (as under CI) is never taken by it.
int High(int fd) {
  if (fd < 0) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

struct Pty {
  int master = -1;
  int slave = -1;

  Pty() {
    master = High(posix_openpt(O_RDWR | O_NOCTTY));
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (name != nullptr) slave = High(open(name, O_RDWR | O_NOCTTY));
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Give the line discipline a moment to hand the bytes to the slave side.
    pollfd in{slave, POLLIN, 0};
    poll(&in, 1, 1000);
  }

  // What the program wrote to the terminal, within `timeout_ms`.
  std::string Shown(int timeout_ms = 200) const {
    std::string out;
    char buffer[256];
    pollfd in{master, POLLIN, 0};
    while (poll(&in, 1, timeout_ms) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
      timeout_ms = 20;
    }
    return out;
  }
};

// Puts `fd` in place of a standard handle for one scope.
class HandleSwap {
 public:
  HandleSwap(int standard, int fd) : standard_(standard) {
    saved_ = fcntl(standard, F_DUPFD_CLOEXEC, 10);  // -1: it was closed
    dup2(fd, standard);
  }
  ~HandleSwap() {
    if (saved_ >= 0) {
      dup2(saved_, standard_);
      close(saved_);
    } else {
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
    ASSERT_TRUE(pty_.ok());
    DiscardInput();
  }
  void TearDown() override { DiscardInput(); }

  Pty pty_;
};

TEST_F(TerminalTest, RawModeIsSetAndGivenBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    HandleSwap in(STDIN_FILENO, pty_.slave);
    EXPECT_TRUE(StdinIsTerminal());
    ASSERT_TRUE(StartTerminal());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty_.slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR));
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    RestoreTerminal({});
    RestoreTerminal({});  // a second call changes nothing
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST_F(TerminalTest, FinalBytesGoToTheTerminalOnce) {
  {
    HandleSwap in(STDIN_FILENO, pty_.slave);
    HandleSwap out(STDOUT_FILENO, pty_.slave);
    ASSERT_TRUE(StartTerminal());
    RestoreTerminal("\x1b[0mend");
    RestoreTerminal("again");
  }
  EXPECT_EQ(pty_.Shown(), "\x1b[0mend");
}

TEST_F(TerminalTest, WriteStdoutSendsEveryByte) {
  std::string big(100000, 'x');
  std::string shown;
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave);
    std::thread reader([&] { shown = pty_.Shown(2000); });
    WriteStdout(big);
    reader.join();
  }
  EXPECT_EQ(shown.size(), big.size());
}

TEST_F(TerminalTest, SizeOfTheTerminalOrTheDefault) {
  winsize size{};
  size.ws_col = 132;
  size.ws_row = 43;
  ASSERT_EQ(ioctl(pty_.master, TIOCSWINSZ, &size), 0);
  int width = 0;
  int height = 0;
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave);
    TerminalSize(&width, &height);
  }
  EXPECT_EQ(width, 132);
  EXPECT_EQ(height, 43);

  size.ws_col = 0;
  size.ws_row = 0;
  ASSERT_EQ(ioctl(pty_.master, TIOCSWINSZ, &size), 0);
  {
    HandleSwap out(STDOUT_FILENO, pty_.slave);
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
  HandleSwap in(STDIN_FILENO, pty_.slave);
  ASSERT_TRUE(StartTerminal());
  EXPECT_EQ(PollTerminalKey().key, "");

  pty_.Type("a\x1bOP\r\x7f");
  EXPECT_EQ(PollTerminalKey().key, "a");
  WaitForStdin();  // returns at once: the rest was read with the 'a'
  EXPECT_EQ(PollTerminalKey().key, std::string("\0\x3b", 2));
  EXPECT_EQ(PollTerminalKey().key, "\r");
  EXPECT_EQ(PollTerminalKey().key, "\x08");
  EXPECT_EQ(PollTerminalKey().key, "");
  EXPECT_EQ(pty_.Shown(50), "");  // nothing echoed
  RestoreTerminal({});
}

TEST_F(TerminalTest, LoneEscapeIsTheEscapeKeyAfterTheTimeout) {
  HandleSwap in(STDIN_FILENO, pty_.slave);
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PollTerminalKey().key, "\x1b");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeTimeoutMs - 5));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  RestoreTerminal({});
}

TEST_F(TerminalTest, SequenceSplitAcrossReadsIsJoined) {
  HandleSwap in(STDIN_FILENO, pty_.slave);
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pty_.Type("5;5~");
  });
  EXPECT_EQ(PollTerminalKey().key, std::string("\0b", 2));  // Ctrl+F5, 98
  rest.join();
  RestoreTerminal({});
}

TEST_F(TerminalTest, DroppedKeysAreSkipped) {
  HandleSwap in(STDIN_FILENO, pty_.slave);
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1;5A");
  EXPECT_EQ(PollTerminalKey().key, "");
  pty_.Type("\x1b[1;5B\x1b\x7fx");
  EXPECT_EQ(PollTerminalKey().key, "x");
  RestoreTerminal({});
}

TEST_F(TerminalTest, DiscardDropsTypeAheadAndPendingBytes) {
  HandleSwap in(STDIN_FILENO, pty_.slave);
  ASSERT_TRUE(StartTerminal());
  pty_.Type("abc");
  EXPECT_EQ(PollTerminalKey().key, "a");  // "bc" now wait in the decoder
  pty_.Type("def");
  DiscardInput();
  EXPECT_EQ(PollTerminalKey().key, "");
  RestoreTerminal({});
}

TEST(RedirectedInputTest, OneByteAtATimeThenEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\xfe", 2), 2);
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
  alarm(5);
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) != STDIN_FILENO) _exit(10);
  if (!WatchResizes()) _exit(11);
  if (TakeResize()) _exit(12);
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
  const pid_t pid = fork();
  if (pid == 0) WaitThroughResizes(ready[1]);
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGWINCH);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The printer is opened once per process, so each case runs in a child.
int InChild(void (*body)(const std::string&), const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    body(path);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string FileContent(const std::string& path) {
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
    rmdir(dir_);
  }

  char dir_[32] = "/tmp/callink_printer_XXXXXX";
  std::string path_;
};

TEST_F(PrinterTest, AppendsToTheConfiguredFile) {
  {
    std::ofstream existing(path_, std::ios::binary);
    existing << "old ";
  }
  const int status = InChild(
      [](const std::string& path) {
        setenv("CALLINK_PRINTER", path.c_str(), 1);
        AppendToPrinter("one ");
        unsetenv("CALLINK_PRINTER");  // opened once and kept
        AppendToPrinter("two\r\n");
      },
      path_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FileContent(path_), "old one two\r\n");
}

TEST_F(PrinterTest, CreatesAMissingFile) {
  InChild(
      [](const std::string& path) {
        setenv("CALLINK_PRINTER", path.c_str(), 1);
        AppendToPrinter("x");
      },
      path_);
  EXPECT_EQ(FileContent(path_), "x");
}

TEST_F(PrinterTest, UnavailablePrinterIsDroppedAndNotTriedAgain) {
  const int status = InChild(
      [](const std::string& path) {
        const std::string missing_dir = path + ".d/lpt1";
        setenv("CALLINK_PRINTER", missing_dir.c_str(), 1);
        AppendToPrinter("lost");
        setenv("CALLINK_PRINTER", path.c_str(), 1);
        AppendToPrinter("lost too");
      },
      path_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

TEST(SleepTest, SleepsAboutAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  SleepMilliseconds(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace host
