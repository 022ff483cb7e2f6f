#pragma once
// Keys from the terminal (decoded into DOS keys) or from redirected standard
// input, the wait for them, and dropping type-ahead.

#include <string>

namespace host {

struct KeyRead {
  bool end_of_input = false;
  std::string key;  // empty, one byte, or 0 and a scan code
};

/// Takes one key from the terminal without waiting (but for the short escape
/// timeout when a sequence has only begun); keys the PC keyboard does not
/// report are dropped. A terminal that has gone away (hung up) is the end
/// of input.
KeyRead PollTerminalKey();

/// Reads one byte of redirected standard input.
KeyRead PollRedirectedInput();

/// Blocks in poll(2) until standard input is readable or hung up, a signal
/// arrives, or a full redraw is noted (at once when one is noted already,
/// or when input has ended).
void WaitForStdin();

/// Drops typed-ahead input, in the terminal and in the decoder.
void DiscardInput();

}  // namespace host
