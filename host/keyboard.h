#pragma once
// Keys from the terminal (decoded into DOS keys) or from redirected standard
// input, the wait for them, and dropping type-ahead.

#include <string>

namespace host {

struct KeyRead {
  bool end_of_input = false;
  std::string key;  // empty, one byte, or 0 and a scan code
};

/// What the keyboard of a run knows between polls.
struct Keyboard {
  // What was read from the terminal and not taken yet: bytes the decoder has
  // not used, or, from a console that hands keys over as events (Windows),
  // the DOS keys of those events.
  std::string pending;
  // The terminal has ended for good (hung up): every wait for a key ends
  // at once.
  bool input_gone = false;
  // A console that reports the break watch's keys and its size changes as
  // input events (Windows) has them read with the keys; they are kept here
  // until taken. Elsewhere signals note them (host/signals.h).
  bool hold_noted = false;
  unsigned printer_presses = 0;
  bool printer_down = false;  // a Ctrl+PrtSc press was seen: its release is no second one
  bool resize_noted = false;
  // What the last wait saw on standard input, for the read that follows it.
  // A raw terminal reads 0 bytes whenever nothing is typed, so a read of
  // nothing means the end only where the wait said readable (or said
  // ended). A stop in between voids a readable: what was there may have
  // gone to the job that had the terminal meanwhile.
  enum class WaitSaw { kNothing, kReadable, kEnded };
  WaitSaw wait_saw = WaitSaw::kNothing;
  unsigned continues_at_wait = 0;
};

/// Takes one key from the terminal without waiting (but for the short escape
/// timeout when a sequence has only begun); keys the PC keyboard does not
/// report are dropped. A terminal that has gone away (hung up) is the end
/// of input.
KeyRead PollTerminalKey(Keyboard& keyboard);

/// Reads one byte of redirected standard input.
KeyRead PollRedirectedInput();

/// Blocks in poll(2) until standard input is readable or hung up, a signal
/// arrives, or a full redraw is noted (at once when one is noted already,
/// when a key is pending, or when input has ended).
void WaitForStdin(Keyboard& keyboard);

/// Drops typed-ahead input, in the terminal and in the decoder.
void DiscardInput(Keyboard& keyboard);

}  // namespace host
