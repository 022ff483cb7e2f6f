#pragma once
// The terminal's modes: raw keyboard mode for the run, its size and resizes,
// and the one way it is given back, on every way out.

#include <string_view>

#include "host/keyboard.h"
#include "host/screen.h"

namespace host {

/// Shows `image` on the terminal on standard output: what changed since
/// `before`, or, with no `before` (its contents are not known), all of it.
/// A dumb terminal gets lines of text. False when the terminal refused it
/// (hung up): it will take nothing more.
bool ShowScreen(const ScreenImage* before, const ScreenImage& image);

/// The size of the terminal on standard output, as it reports it; the DOS
/// screen's 80 x 25 when it cannot be had.
void TerminalSize(int* width, int* height);

/// Starts noting resizes of the terminal (SIGWINCH). False when the handler
/// cannot be installed.
bool WatchResizes();

/// True once after each resize noted since the last call, and when the
/// terminal is no longer `width` x `height`, the size last read. A continue
/// after a stop is noted the same way: the terminal may show anything by
/// then, so the screen is drawn again in full. A console that reports size
/// changes as input events has them read into `keyboard`.
bool TakeResize(Keyboard& keyboard, int width, int height);

/// Whether a resize is noted and not taken yet; leaves it noted.
bool ResizeNoted(const Keyboard& keyboard);

/// Gives the terminal back for a stop (job control): attributes reset,
/// cursor shown, the modes found at start. Leaves it alone when the run has
/// no terminal set up, has ended, or is not in the terminal's foreground
/// (the terminal is another job's then). Async-signal-safe.
void SuspendTerminal();

/// Takes the terminal again on continuing: raw mode, and a full redraw
/// noted; only in the terminal's foreground (a job continued in the
/// background leaves it alone until it is brought forward).
/// Async-signal-safe.
void ResumeTerminal();

/// How many times ResumeTerminal has run: a change tells that the program
/// was stopped (or continued) in between.
unsigned ContinueCount();

/// Puts a terminal on standard input into raw mode and remembers how to give
/// it back. False when the terminal cannot be set up.
bool StartTerminal();

/// What a terminal is left with when the program ends without a last frame
/// (a signal): attributes reset, cursor shown.
inline constexpr std::string_view kPlainTerminalBytes = "\x1b[0m\x1b[?25h";

/// A terminal that declares itself dumb (TERM=dumb) is sent no escape
/// sequence at all: the screen goes out as lines of text, and giving the
/// terminal back sends nothing. Off at start. (A Windows console is sent
/// none either way.)
void SetDumbTerminal(bool dumb);

/// Gives the terminal back: sends `final_bytes` when standard output is a
/// terminal (a Windows console, which takes no escape sequences, is given
/// what they say by its own calls: attributes reset, cursor shown), then
/// restores the modes found at start. Only the first call
/// acts. The one way back for a run's end, for exit and for the handlers of
/// the signals that end the process: async-signal-safe.
void RestoreTerminal(std::string_view final_bytes);

}  // namespace host
