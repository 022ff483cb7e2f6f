#include "host/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/keys.h"
#include "host/terminal.h"
#include "tests/support/handle_swap.h"
#include "tests/support/pseudo_terminal.h"

namespace host {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok()) << pty_.error();
    DiscardInput(keyboard_);
  }
  void TearDown() override { DiscardInput(keyboard_); }

  test_support::PseudoTerminal pty_;
  Keyboard keyboard_;
};

TEST_F(KeyboardTest, KeysAreDecodedOneAtATime) {
  test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "");

  pty_.Type("a\x1bOP\r\x7f");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "a");
  WaitForStdin(keyboard_);  // returns at once: the rest was read with the 'a'
  EXPECT_EQ(PollTerminalKey(keyboard_).key, std::string("\0\x3b", 2));
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "\r");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "\x08");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "");
  EXPECT_EQ(pty_.WrittenSoFar(), "");  // nothing echoed
  RestoreTerminal({});
}

TEST_F(KeyboardTest, LoneEscapeIsTheEscapeKeyAfterTheTimeout) {
  test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "\x1b");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeTimeoutMs - 5));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  RestoreTerminal({});
}

TEST_F(KeyboardTest, SequenceSplitAcrossReadsIsJoined) {
  test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Not Type: the read under test takes the bytes as they come.
    EXPECT_EQ(write(pty_.master(), "5;5~", 4), 4);
  });
  EXPECT_EQ(PollTerminalKey(keyboard_).key, std::string("\0b", 2));  // Ctrl+F5, 98
  rest.join();
  RestoreTerminal({});
}

TEST_F(KeyboardTest, DroppedKeysAreSkipped) {
  test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("\x1b[1;5A");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "");
  pty_.Type("\x1b[1;5B\x1b\x7fx");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "x");
  RestoreTerminal({});
}

TEST_F(KeyboardTest, DiscardDropsTypeAheadAndPendingBytes) {
  test_support::HandleSwap in(STDIN_FILENO, pty_.slave());
  ASSERT_TRUE(StartTerminal());
  pty_.Type("abc");
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "a");  // "bc" now wait in the decoder
  pty_.Type("def");
  DiscardInput(keyboard_);
  EXPECT_EQ(PollTerminalKey(keyboard_).key, "");
  RestoreTerminal({});
}

TEST(RedirectedInputTest, OneByteAtATimeThenEnd) {
  Keyboard keyboard;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\xfe", 2), 2);
  close(fds[1]);
  const int read_end = test_support::High(fds[0]);
  KeyRead first;
  KeyRead second;
  KeyRead third;
  {
    test_support::HandleSwap in(STDIN_FILENO, read_end);
    WaitForStdin(keyboard);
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
  Keyboard keyboard;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int read_end = test_support::High(fds[0]);
  KeyRead before;
  KeyRead after;
  {
    test_support::HandleSwap in(STDIN_FILENO, read_end);
    before = PollRedirectedInput();
    EXPECT_EQ(write(fds[1], "z", 1), 1);
    WaitForStdin(keyboard);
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
  Keyboard keyboard;
  KeyRead read;
  {
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    close(STDIN_FILENO);
    WaitForStdin(keyboard);  // returns at once
    read = PollRedirectedInput();
    if (saved >= 0) {
      dup2(saved, STDIN_FILENO);
      close(saved);
    }
  }
  EXPECT_TRUE(read.end_of_input);
}

}  // namespace
}  // namespace host
