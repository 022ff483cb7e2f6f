#include "host/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/keys.h"

namespace host {
namespace {

// The terminal's modes as found at start; given back on every way out.
struct termios g_saved_modes;
// Raw mode is in force and has not been given back yet.
volatile sig_atomic_t g_raw = 0;
// RestoreTerminal has run since the last StartTerminal.
volatile sig_atomic_t g_restored = 0;

// Bytes read from the terminal that the decoder has not used yet.
std::string g_pending;

// A resize has been noted and not taken yet.
volatile sig_atomic_t g_resized = 0;

int g_printer = -1;
bool g_printer_tried = false;

// Async-signal-safe: only tcsetattr.
void RestoreModes() {
  if (g_raw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    g_raw = 0;
  }
}

void RestoreModesAtExit() { RestoreModes(); }

void NoteResize(int /*signal_number*/) { g_resized = 1; }

void WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor someone left non-blocking: wait a while for room.
      pollfd out{fd, POLLOUT, 0};
      const int ready = poll(&out, 1, 1000);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    return;  // failures are ignored
  }
}

enum class ReadState { kNothing, kGot, kBroken };

// Reads whatever the terminal has waiting (raw mode: VMIN 0, VTIME 0, so the
// read never blocks) into the pending bytes.
ReadState ReadAvailable() {
  ReadState state = ReadState::kNothing;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      g_pending.append(buffer, static_cast<size_t>(n));
      state = ReadState::kGot;
      if (static_cast<size_t>(n) < sizeof buffer) return state;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ReadState::kBroken;
    return state;
  }
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits up to `timeout_ms` for standard input to become readable; signals do
// not shorten the wait.
bool WaitReadable(int timeout_ms) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR || left <= 0) return false;
  }
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void TerminalSize(int* width, int* height) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *width = size.ws_col;
    *height = size.ws_row;
  } else {
    *width = 80;
    *height = 25;
  }
}

bool WatchResizes() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGWINCH, &action, nullptr) == 0;
}

bool TakeResize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool StartTerminal() {
  g_restored = 0;
  g_pending.clear();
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

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    if (atexit(RestoreModesAtExit) != 0) return false;
    at_exit_registered = true;
  }

  g_saved_modes = modes;
  g_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g_raw = 0;
    return false;
  }
  return true;
}

void WriteStdout(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

void WriteStderr(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

void RestoreTerminal(std::string_view final_bytes) {
  if (g_restored != 0) return;
  if (!final_bytes.empty() && StdoutIsTerminal()) WriteStdout(final_bytes);
  g_restored = 1;
  RestoreModes();
}

void RestoreTerminalFromSignal() {
  const int saved_errno = errno;
  termios output_modes;  // tcgetattr, unlike isatty, is async-signal-safe
  if (g_restored == 0 && tcgetattr(STDOUT_FILENO, &output_modes) == 0) {
    static const char kReset[] = "\x1b[0m\x1b[?25h";
    const ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
  g_restored = 1;
  RestoreModes();
  errno = saved_errno;
}

KeyRead PollTerminalKey() {
  KeyRead result;
  if (ReadAvailable() == ReadState::kBroken && g_pending.empty()) {
    result.end_of_input = true;  // the terminal is gone
    return result;
  }
  while (!g_pending.empty()) {
    DecodedKey decoded = DecodeKey(g_pending, false);
    while (decoded.status == DecodedKey::Status::kIncomplete) {
      // A sequence has only begun: give the rest a moment to arrive.
      if (WaitReadable(kEscapeTimeoutMs) && ReadAvailable() == ReadState::kGot) {
        decoded = DecodeKey(g_pending, false);
      } else {
        decoded = DecodeKey(g_pending, true);
        if (decoded.status == DecodedKey::Status::kIncomplete) {
          decoded.status = DecodedKey::Status::kDropped;
          decoded.used = 1;
        }
      }
    }
    g_pending.erase(0, decoded.used);
    if (decoded.status == DecodedKey::Status::kKey) {
      result.key = std::move(decoded.key);
      return result;
    }
    // A dropped key: look again, at what came with it and what waits now.
    ReadAvailable();
  }
  return result;
}

KeyRead PollRedirectedInput() {
  KeyRead result;
  // Never waits: an open pipe holding nothing gives no key yet. A file, the
  // end of a pipe and a broken handle all report ready.
  if (!WaitReadable(0)) return result;
  for (;;) {
    char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      result.key.assign(1, byte);
      return result;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
    // End of input, or input that can no longer be read.
    result.end_of_input = true;
    return result;
  }
}

void WaitForStdin() {
  if (!g_pending.empty()) return;  // a key already read is waiting
  // A resize between the look at the note and the wait would go unseen
  // until the next key: SIGWINCH is held back until ppoll lets it in.
  sigset_t resize;
  sigset_t before;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &before);
  if (g_resized == 0) {
    sigset_t during = before;
    sigdelset(&during, SIGWINCH);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    ppoll(&in, 1, nullptr, &during);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void DiscardInput() {
  if (StdinIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
  g_pending.clear();
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void AppendToPrinter(std::string_view bytes) {
  if (!g_printer_tried) {
    g_printer_tried = true;
    const char* configured = getenv("CALLINK_PRINTER");
    const bool from_environment = configured != nullptr && configured[0] != '\0';
    // A configured path may be a plain file, created when missing; the
    // default device is never created.
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (from_environment ? O_CREAT : 0);
    const char* path = from_environment ? configured : "/dev/lp0";
    do {
      g_printer = open(path, flags, 0644);
    } while (g_printer < 0 && errno == EINTR);
  }
  if (g_printer >= 0) WriteAll(g_printer, bytes);
}

}  // namespace host
