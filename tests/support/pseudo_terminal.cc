/*
 * Opens a pseudo-terminal pair so that a test can act as the terminal on the master end while the
 * code it drives uses the slave end. The constructor records a failure in error_ instead of
 * throwing. Type sends input and waits until the slave can read it; output comes back through
 * ReadAvailable, which ReadUntil repeats up to a deadline and WrittenSoFar uses with a marker to
 * find where the output ends.
 */
#include "tests/support/pseudo_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Descriptors below this are left to the standard handles and to what the
// programs under test dup onto them.
constexpr int kLowestTestHandle = 10;

// Printable, so no mode of the terminal changes it on its way through.
constexpr std::string_view kEndMarker = "<end of output 7f3a>";

int AboveStandardHandles(int fd) {
  if (fd < 0) return fd;
  // Takes the lowest free number from 10 up and keeps close-on-exec set, which a plain dup would
  // clear.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLowestTestHandle);
  close(fd);
  return moved;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Held at zero or above, because a negative timeout would make poll wait without end.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = AboveStandardHandles(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    error_ = std::string("cannot open a pseudo-terminal: ") + strerror(errno);
    return;
  }
  slave_ = AboveStandardHandles(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave_ < 0) error_ = std::string("cannot open ") + name + ": " + strerror(errno);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PseudoTerminal::HangUp() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the same number again, when it could already belong to
  // another open file.
  master_ = -1;
}

bool PseudoTerminal::SetSize(int rows, int cols) const {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  return ioctl(master_, TIOCSWINSZ, &size) == 0;
}

bool PseudoTerminal::Type(std::string_view bytes) const {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  // The line discipline hands typed bytes to the program's end a moment
  // after the write returns.
  pollfd in{slave_, POLLIN, 0};
  return poll(&in, 1, kTerminalDeadlineMs) == 1;
}

bool PseudoTerminal::ReadAvailable(std::string* out, int wait_ms) const {
  bool any = false;
  char buffer[4096];
  pollfd in{master_, POLLIN, 0};
  // One read per poll, so a blocking descriptor never blocks in read.
  while (poll(&in, 1, wait_ms) == 1 && (in.revents & POLLIN) != 0) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    out->append(buffer, static_cast<size_t>(got));
    any = true;
    // Only the first poll waits; later rounds take what is already there and stop at the first
    // empty one.
    wait_ms = 0;
  }
  return any;
}

std::string PseudoTerminal::ReadUntil(const std::function<bool(std::string_view)>& done,
                                      int deadline_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  std::string out;
  // The predicate gets the whole text so far, so a match split over two reads is still found.
  while (!done(out) && MillisecondsLeft(deadline) > 0)
    ReadAvailable(&out, MillisecondsLeft(deadline));
  return out;
}

std::string PseudoTerminal::WrittenSoFar(int deadline_ms) const {
  // The terminal keeps its output in order, so once the marker reaches the master, everything
  // written to the slave before it has arrived too.
  if (write(slave_, kEndMarker.data(), kEndMarker.size()) !=
      static_cast<ssize_t>(kEndMarker.size())) {
    return "(the end marker could not be written)";
  }
  std::string out = ReadUntil(
      [](std::string_view so_far) { return so_far.find(kEndMarker) != std::string_view::npos; },
      deadline_ms);
  const size_t marker = out.find(kEndMarker);
  if (marker == std::string::npos) return out + "(no end marker before the deadline)";
  // Only the marker is cut out: if "ab" came before it and "c" in the same read after it, the
  // result is "abc".
  return out.substr(0, marker) + out.substr(marker + kEndMarker.size());
}

}  // namespace test_support
