#include "host/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "host/clock.h"
#include "host/keys.h"
#include "host/standard_handles.h"
#include "host/terminal.h"

namespace host {
namespace {

using WaitSaw = Keyboard::WaitSaw;

enum class ReadState { kNothing, kGot };

// The signals that may note a full redraw (a resize, a stop and continue),
// held back between the look at the note and the wait.
constexpr int kNotingSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};

WaitSaw TakeWaitResult(Keyboard& keyboard) {
  const WaitSaw saw = keyboard.wait_saw;
  keyboard.wait_saw = WaitSaw::kNothing;
  if (saw == WaitSaw::kReadable && keyboard.continues_at_wait != ContinueCount())
    return WaitSaw::kNothing;
  return saw;
}

// Reads whatever the terminal has waiting (raw mode: VMIN 0, VTIME 0, so the
// read never blocks) into the pending bytes. Notes the end of the terminal:
// a read that fails other than for an interrupt (EIO once it hung up), or
// nothing at all after a wait that said readable or ended.
ReadState ReadAvailable(Keyboard& keyboard) {
  const WaitSaw saw = TakeWaitResult(keyboard);
  ReadState state = ReadState::kNothing;
  char buffer[256];
  ssize_t n = 0;
  for (;;) {
    n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      keyboard.pending.append(buffer, static_cast<size_t>(n));
      state = ReadState::kGot;
      if (static_cast<size_t>(n) < sizeof buffer) return state;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  const bool broken = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
  const bool promised_by_wait = saw == WaitSaw::kEnded || (n == 0 && saw == WaitSaw::kReadable);
  if (broken || (state == ReadState::kNothing && promised_by_wait)) keyboard.input_gone = true;
  return state;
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

// A hang-up or an error on standard input says it has ended; readable
// promises that the next read finds something.
void NoteWaitResult(Keyboard& keyboard, short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    keyboard.wait_saw = WaitSaw::kEnded;
  } else if ((revents & POLLIN) != 0) {
    keyboard.wait_saw = WaitSaw::kReadable;
    keyboard.continues_at_wait = ContinueCount();
  }
}

}  // namespace

KeyRead PollTerminalKey(Keyboard& keyboard) {
  std::string& pending = keyboard.pending;
  KeyRead result;
  ReadAvailable(keyboard);
  if (pending.empty() && keyboard.input_gone) {
    result.end_of_input = true;  // the terminal is gone
    return result;
  }
  while (!pending.empty()) {
    DecodedKey decoded = DecodeKey(pending, false);
    while (decoded.status == DecodedKey::Status::kIncomplete) {
      // A sequence has only begun: give the rest a moment to arrive.
      if (WaitReadable(kEscapeTimeoutMs) && ReadAvailable(keyboard) == ReadState::kGot) {
        decoded = DecodeKey(pending, false);
      } else {
        decoded = DecodeKey(pending, true);
        if (decoded.status == DecodedKey::Status::kIncomplete) {
          decoded.status = DecodedKey::Status::kDropped;
          decoded.used = 1;
        }
      }
    }
    pending.erase(0, decoded.used);
    if (decoded.status == DecodedKey::Status::kKey) {
      result.key = std::move(decoded.key);
      return result;
    }
    // A dropped key: look again, at what came with it and what waits now.
    ReadAvailable(keyboard);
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

void WaitForStdin(Keyboard& keyboard) {
  // A key already read is waiting, or none ever will.
  if (!keyboard.pending.empty() || keyboard.input_gone) return;
  // A resize or a continue between the look at the note and the wait would
  // go unseen until the next key: those signals are held back until ppoll
  // lets them in.
  sigset_t noting;
  sigset_t before;
  sigemptyset(&noting);
  for (int signal_number : kNotingSignals) sigaddset(&noting, signal_number);
  sigprocmask(SIG_BLOCK, &noting, &before);
  if (!ResizeNoted(keyboard)) {
    sigset_t during = before;
    for (int signal_number : kNotingSignals) sigdelset(&during, signal_number);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&in, 1, nullptr, &during) > 0) NoteWaitResult(keyboard, in.revents);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void DiscardInput(Keyboard& keyboard) {
  if (StdinIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
  keyboard.pending.clear();
  keyboard.wait_saw = WaitSaw::kNothing;
}

}  // namespace host
