#pragma once
// A pseudo-terminal for tests: the program side (the slave, what a program
// under test has as its terminal) and the keyboard-and-screen side (the
// master, what the test types into and reads back). Every read waits for a
// condition with a deadline, never for silence.

#include <functional>
#include <string>
#include <string_view>

namespace test_support {

/// How long a read of the terminal waits for what it looks for by default.
inline constexpr int kTerminalDeadlineMs = 5000;

class PseudoTerminal {
 public:
  /// Opens a pair; check ok() or error(). Both ends lie above the standard
  /// handles (a closed standard handle, as under CI, is never taken by one)
  /// and are closed on exec.
  PseudoTerminal();
  /// Closes both ends.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// True when both ends are open.
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  /// Empty when open; otherwise why it could not be.
  const std::string& error() const { return error_; }
  /// The test's end: keys go in, the program's output comes out.
  int master() const { return master_; }
  /// The program's end.
  int slave() const { return slave_; }

  /// Closes the test's end, as a line that drops or a terminal window that
  /// is closed: the program's end is hung up. ok() is false afterwards.
  void HangUp();

  /// Gives the terminal a size, as a window of that size would; a program
  /// that is its session's terminal owner is sent SIGWINCH.
  bool SetSize(int rows, int cols) const;

  /// Types bytes and waits (up to the deadline) until the program's end can
  /// read them. For a reader in this process: a child that takes the bytes
  /// first leaves nothing to see.
  bool Type(std::string_view bytes) const;

  /// Appends whatever output has arrived to `out`, waiting up to `wait_ms`
  /// for the first of it. False when none came.
  bool ReadAvailable(std::string* out, int wait_ms) const;

  /// Reads output until `done` holds for all of it read so far, or the
  /// deadline passes; returns all of it.
  std::string ReadUntil(const std::function<bool(std::string_view)>& done,
                        int deadline_ms = kTerminalDeadlineMs) const;

  /// Everything written to the program's end so far and not yet read: a
  /// marker is written after it, and the output is read up to the marker.
  /// Ordering on the terminal makes that exact, with no wait for silence.
  std::string WrittenSoFar(int deadline_ms = kTerminalDeadlineMs) const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string error_;
};

}  // namespace test_support
