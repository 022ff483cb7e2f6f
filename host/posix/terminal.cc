#include "host/terminal.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "host/screen.h"
#include "host/standard_handles.h"

namespace host {
namespace {

// The terminal's modes as found at start; given back on every way out and
// before a stop.
struct termios g_saved_modes;
// The raw modes of the run, set again after a stop.
struct termios g_raw_modes;
// Raw mode is in force and has not been given back yet.
volatile sig_atomic_t g_raw = 0;
// RestoreTerminal has run since the last StartTerminal.
volatile sig_atomic_t g_restored = 0;

// A resize has been noted and not taken yet.
volatile sig_atomic_t g_resized = 0;
// Counts the continues; wraps.
std::atomic<unsigned> g_continues{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Async-signal-safe: only tcsetattr.
void RestoreModes() {
  if (g_raw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    g_raw = 0;
  }
}

// Whether a standard handle is a terminal that this process may change now:
// it is in the terminal's foreground, or the terminal is not its controlling
// one (no job control then). Async-signal-safe.
bool OursNow(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  if (owner >= 0) return owner == getpgrp();
  termios modes;
  return errno == ENOTTY && tcgetattr(fd, &modes) == 0;
}

void NoteResize(int /*signal_number*/) { g_resized = 1; }

}  // namespace

void TerminalSize(int* width, int* height) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *width = size.ws_col;
    *height = size.ws_row;
  } else {
    *width = kDosScreenWidth;
    *height = kDosScreenHeight;
  }
}

bool WatchResizes() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGWINCH, &action, nullptr) == 0;
}

// SIGWINCH notes every resize, so the size last read need not be compared.
bool TakeResize(Keyboard& /*keyboard*/, int /*width*/, int /*height*/) {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool ResizeNoted(const Keyboard& /*keyboard*/) { return g_resized != 0; }

bool StartTerminal() {
  g_restored = 0;
  if (!StdinIsTerminal()) return true;

  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
  termios raw = modes;
  // Keys arrive byte by byte as typed: no line editing, no echo, no signals
  // from Ctrl-C or Ctrl-Z, no flow control, CR and LF as they are, all eight
  // bits. Reads return at once with what is there.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  g_saved_modes = modes;
  g_raw_modes = raw;
  // The handlers read the modes once they see g_raw.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g_raw = 0;
    return false;
  }
  return true;
}

namespace {
volatile sig_atomic_t g_dumb = 0;
}  // namespace

void SetDumbTerminal(bool dumb) { g_dumb = dumb ? 1 : 0; }

bool ShowScreen(const ScreenImage* before, const ScreenImage& image) {
  const std::string bytes = g_dumb != 0 ? RenderLines(before, image)
                            : before    ? RenderDiff(before, image)
                                        : RenderFull(image);
  return bytes.empty() || WriteStdout(bytes);
}

void RestoreTerminal(std::string_view final_bytes) {
  const int saved_errno = errno;
  // tcgetattr tells a terminal as isatty does, and is async-signal-safe.
  termios output_modes;
  if (g_restored == 0 && g_dumb == 0 && !final_bytes.empty() &&
      tcgetattr(STDOUT_FILENO, &output_modes) == 0)
    WriteAll(STDOUT_FILENO, final_bytes);
  g_restored = 1;
  RestoreModes();
  errno = saved_errno;
}

void SuspendTerminal() {
  const int saved_errno = errno;
  if (g_restored == 0) {
    if (g_dumb == 0 && OursNow(STDOUT_FILENO)) WriteAll(STDOUT_FILENO, kPlainTerminalBytes);
    if (g_raw != 0 && OursNow(STDIN_FILENO)) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  errno = saved_errno;
}

void ResumeTerminal() {
  const int saved_errno = errno;
  g_continues.fetch_add(1);
  const bool ours = g_raw != 0 ? OursNow(STDIN_FILENO) : OursNow(STDOUT_FILENO);
  if (g_restored == 0 && ours) {
    if (g_raw != 0) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_modes);
    g_resized = 1;
  }
  errno = saved_errno;
}

unsigned ContinueCount() { return g_continues.load(); }

}  // namespace host
