#pragma once
// The standard handles: whether they are the terminal, and writes that do
// not give up on a descriptor someone left non-blocking.

#include <string_view>

namespace host {

/// Whether standard input is a terminal (isatty).
bool StdinIsTerminal();
/// Whether standard output is a terminal (isatty).
bool StdoutIsTerminal();

/// Whether standard error is the very terminal standard output is: the
/// one a screen is drawn on.
bool StderrIsStdoutTerminal();

/// Whether text for standard output is to be written in UTF-8: the
/// locale's codeset says so (POSIX), or the console's output code page does,
/// or standard output is no console (Windows). Otherwise only ASCII is safe.
bool StdoutTakesUtf8();

/// Writes all bytes to `fd`, retrying after signals and waiting a while for
/// room on a non-blocking descriptor. False when the descriptor refused them
/// for good (a hung-up terminal's EIO, a closed pipe): it will take nothing
/// more. Async-signal-safe.
bool WriteAll(int fd, std::string_view bytes);

/// Writes all bytes to standard output in one write(2) where it can; the
/// same result as WriteAll.
bool WriteStdout(std::string_view bytes);

/// The same for standard error.
void WriteStderr(std::string_view bytes);

}  // namespace host
