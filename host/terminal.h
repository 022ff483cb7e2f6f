#pragma once
// The terminal and the standard handles: raw keyboard mode, screen size,
// writes to standard output, key polls and waits. Everything taken from the
// terminal is given back on every way out.

#include <string>
#include <string_view>

namespace host {

bool StdinIsTerminal();
bool StdoutIsTerminal();

/// The size of the terminal on standard output, as it reports it; 80 x 25
/// when it cannot be had.
void TerminalSize(int* width, int* height);

/// Starts noting resizes of the terminal (SIGWINCH). False when the handler
/// cannot be installed.
bool WatchResizes();

/// True once after each resize noted since the last call.
bool TakeResize();

/// Puts a terminal on standard input into raw mode and remembers how to give
/// it back. False when the terminal cannot be set up.
bool StartTerminal();

/// Writes all bytes to standard output in one write(2) where it can;
/// failures are ignored.
void WriteStdout(std::string_view bytes);

/// The same for standard error.
void WriteStderr(std::string_view bytes);

/// Sends `final_bytes` to the terminal, then restores its modes. Safe to call
/// more than once.
void RestoreTerminal(std::string_view final_bytes);

/// Async-signal-safe restore for signal handlers: attributes reset, cursor
/// shown, modes restored.
void RestoreTerminalFromSignal();

struct KeyRead {
  bool end_of_input = false;
  std::string key;  // empty, one byte, or 0 and a scan code
};

/// Takes one key from the terminal without waiting (but for the short escape
/// timeout when a sequence has only begun); keys the PC keyboard does not
/// report are dropped.
KeyRead PollTerminalKey();

/// Reads one byte of redirected standard input.
KeyRead PollRedirectedInput();

/// Blocks in poll(2) until standard input is readable, a signal arrives, or
/// a resize is noted (at once when one is noted already).
void WaitForStdin();

/// Drops typed-ahead input, in the terminal and in the decoder.
void DiscardInput();

void SleepMilliseconds(int milliseconds);

/// Appends bytes to the printer (CALLINK_PRINTER, default /dev/lp0), opened
/// on first use; when it cannot be opened the bytes are dropped.
void AppendToPrinter(std::string_view bytes);

}  // namespace host
