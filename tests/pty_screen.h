#pragma once
// Runs a program in a pseudo-terminal of its own and keeps a libvterm
// picture of what it drew, so end-to-end tests can read the screen back cell
// by cell, in the DOS colour numbers the programs think in.
//
// Every wait is for a condition (the screen shows something, the child has
// ended) and has a deadline, and the destructor kills a child that is still
// running, so a test never hangs on a program that does not end.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

/// How to start the program under test.
struct Launch {
  std::string path;
  std::vector<std::string> args;  // argv[1] onwards; argv[0] is `path`
  std::vector<std::string> env;   // "NAME=value", after TERM=xterm-256color
  std::string working_dir;        // empty: the test's own
  int rows = 25;
  int cols = 80;
  // > 0: the size the terminal reports to the program, when it should differ
  // from the picture kept here (a size too large for libvterm to hold).
  int reported_rows = 0;
  int reported_cols = 0;
  int stdin_fd = -1;   // >= 0: standard input instead of the terminal
  int stdout_fd = -1;  // >= 0: standard output instead of the terminal
  // Keys already typed when the program starts. The terminal is put into
  // raw mode first, so they are neither echoed nor held for a line.
  std::string typed_ahead;
  // Signals the program starts with ignored, as nohup or a shell's background
  // job would leave them; every other signal starts with its default action.
  std::vector<int> ignored_signals;
  // Run as a job-control shell runs a job: the program in a process group of
  // its own in the terminal's foreground, its parent a stand-in shell in the
  // terminal's session. Otherwise the program leads the session itself, and
  // a stop signal's default action is dropped, as for any orphaned group.
  bool as_job = false;
  // False: the terminal is the program's standard handles but not its
  // controlling terminal (as under a daemon), so no signal comes from it.
  bool controlling = true;
};

/// A colour as the DOS palette numbers it (0 black ... 15 bright white), or:
inline constexpr int kDefaultColour = -1;  // the terminal's default (SGR 39/49)
inline constexpr int kOtherColour = -2;    // a 256-colour index or RGB

struct Cell {
  char32_t ch = U' ';  // a cell never written reads as a space
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool blink = false;
};

struct CursorPosition {
  int row = 1;  // 1-based
  int col = 1;  // 1-based
};

/// What WaitExit returns while the child is still running.
using test_support::kStillRunning;

/// How long a wait for the screen or for the child's end lasts by default.
inline constexpr int kWaitDeadlineMs = 5000;

class PtyScreen {
 public:
  /// Starts the program; check error() before using the rest.
  explicit PtyScreen(const Launch& launch);
  /// Kills the child if it is still running, reaps it, closes everything.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  /// Empty when the program started; otherwise why it could not.
  const std::string& error() const { return error_; }
  /// The program's process.
  pid_t pid() const { return program_pid_; }

  /// Reads output until `condition` holds, the child has ended (and all it
  /// wrote has been read), or `deadline_ms` has passed. Whether it holds.
  bool PumpUntil(const std::function<bool()>& condition, int deadline_ms = kWaitDeadlineMs);

  /// PumpUntil the screen shows `text` (UTF-8) somewhere on one row.
  bool WaitForText(std::string_view text, int deadline_ms = kWaitDeadlineMs);

  /// True when some row shows `text` (UTF-8).
  bool ShowsText(std::string_view text) const;

  /// Reads whatever output comes for `ms`: for checks that something does
  /// not happen within a while.
  void PumpFor(int ms);

  /// Types bytes into the terminal. False when not all could be written.
  bool Send(std::string_view bytes);

  /// Gives the terminal a new size, as a window resized by hand, and tells
  /// the program (the kernel sends SIGWINCH). The picture is blanked as well,
  /// as by a terminal that clears on a resize, so that afterwards it shows
  /// only what the program draws again.
  bool Resize(int rows, int cols);

  /// Blanks the picture, as when something else drew on the terminal while
  /// the program was stopped, so that afterwards it shows only what the
  /// program draws again.
  void ForgetPicture();

  /// Hangs the terminal up (the test's end is closed): the program can read
  /// and draw no more, and the picture stays as it was.
  void HangUp() { terminal_.HangUp(); }

  /// Sends a signal to the program unless it has ended.
  void Signal(int signal_number);

  /// Waits up to `deadline_ms` for the child to end, reading its output
  /// meanwhile. The wait status, or kStillRunning.
  int WaitExit(int deadline_ms = kWaitDeadlineMs);

  /// Types `bytes` again and again, a while apart, until the child ends: for
  /// a program that drops what was typed before it began to wait (as after
  /// a pause). The wait status, or kStillRunning after `deadline_ms`.
  int TypeUntilExit(std::string_view bytes, int deadline_ms = kWaitDeadlineMs);

  bool Running();

  /// The processor time, user and system, the child used in all, once it
  /// has ended.
  double CpuSeconds() const { return cpu_seconds_; }

  /// The cell at a 1-based row and column.
  Cell CellAt(int row, int col) const;

  /// A whole row as UTF-8, one character per cell.
  std::string RowText(int row) const;

  /// A row's colours as runs, e.g. "15/0*39 7/0*41": fg/bg*count, "+blink"
  /// after the pair for blinking cells, "d" for a default colour, "?" for
  /// any colour outside the 16.
  std::string ColourRuns(int row) const;

  CursorPosition Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }

  /// True when the pen is back to the terminal's defaults (as after SGR 0).
  bool PenIsReset() const;

  /// Every byte the program sent to the terminal.
  const std::string& Raw() const { return raw_; }

  /// The terminal's modes now, and as they were before the program started.
  termios Modes() const;
  /// Sets the terminal's modes, as a shell does when it takes the terminal
  /// for its prompt.
  bool SetModes(const termios& modes) const;
  const termios& ModesAtStart() const { return modes_at_start_; }

 private:
  bool OpenTerminal(const Launch& launch);
  void StartChild(const Launch& launch);
  bool ReadAvailable(int wait_ms);
  void ReapIfEnded();
  void Feed(std::string_view bytes);

  std::string error_;
  pid_t pid_ = -1;          // the child this process waits for
  pid_t program_pid_ = -1;  // the program: the child, or the stand-in shell's job
  double cpu_seconds_ = 0;
  // Both ends stay open to the end, so the modes can be read after the
  // child has ended.
  test_support::PseudoTerminal terminal_;
  bool ended_ = false;
  int status_ = 0;
  std::string raw_;
  termios modes_at_start_{};
  bool cursor_visible_ = true;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

/// "exit 0", "signal 9" or "still running", for readable expectations.
using test_support::DescribeStatus;

/// True when two sets of terminal modes agree in flags and control chars.
bool SameModes(const termios& a, const termios& b);

/// Describes every control byte in terminal output that is not part of a
/// complete CSI sequence (C0 bytes, DEL, other escapes, UTF-8 encoded C1
/// controls); empty when there is none.
std::string StrayControlBytes(std::string_view output);

}  // namespace e2e
