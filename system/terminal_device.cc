#include "system/terminal_device.h"

#include <algorithm>

#include "host/clock.h"
#include "host/keyboard.h"
#include "host/printer.h"
#include "host/standard_handles.h"
#include "host/terminal.h"

host::ScreenImage VisiblePart(const Console& console, int terminal_width, int terminal_height) {
  host::ScreenImage image;
  image.width = std::clamp(terminal_width, 1, console.width);
  image.height = std::clamp(terminal_height, 1, console.height);
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // A redirected console keeps no grid: it shows blank.
  if (console.cells.empty()) {
    image.cells.assign(count, Cell{});
  } else {
    image.cells.reserve(count);
    for (int row = 1; row <= image.height; ++row) {
      for (int col = 1; col <= image.width; ++col) {
        image.cells.push_back(CellAt(console, row, col));
      }
    }
  }
  image.cursor_row = std::min(console.row, image.height);
  image.cursor_col = std::min(console.col, image.width);
  return image;
}

TerminalDevice::TerminalDevice(bool input_is_terminal, bool output_is_terminal, std::string printer,
                               bool monochrome, bool dumb)
    : input_is_terminal_(input_is_terminal),
      output_is_terminal_(output_is_terminal),
      monochrome_(monochrome),
      dumb_(dumb) {
  printer_.path = std::move(printer);
  // Room for a summary or a report at once, rather than growing piece by piece.
  if (!output_is_terminal_) pending_out_.reserve(kPendingOutBytes);
}

// A resize may have cleared or reflowed the terminal (and whatever ran while
// the program was stopped may have drawn over it), so what it shows is no
// longer known: the visible part is drawn again in full at the new size.
// A terminal that refuses a frame (hung up) is drawn on no more; the run
// goes on without it.
void TerminalDevice::Draw(const Console& console) {
  FlushOut();
  if (!output_is_terminal_ || output_gone_) return;
  const bool resized = host::TakeResize(keyboard_, terminal_width_, terminal_height_);
  if (resized || !shown_) host::TerminalSize(&terminal_width_, &terminal_height_);
  if (resized) shown_.reset();  // nothing of the old frame is needed now
  host::ScreenImage image = VisiblePart(console, terminal_width_, terminal_height_);
  image.monochrome = monochrome_;
  if (!host::ShowScreen(shown_ ? &*shown_ : nullptr, image)) output_gone_ = true;
  shown_ = std::move(image);
}

void TerminalDevice::Beep() {
  if (output_is_terminal_ && !output_gone_ && !host::WriteStdout("\a")) output_gone_ = true;
}

std::string& TerminalDevice::PendingOut() { return pending_out_; }

void TerminalDevice::FlushOut() {
  if (pending_out_.empty()) return;
  host::WriteStdout(pending_out_);
  pending_out_.clear();
}

void TerminalDevice::Echo(std::string_view bytes) { host::AppendToPrinter(printer_, bytes); }

host::KeyRead TerminalDevice::PollKey() {
  FlushOut();
  return input_is_terminal_ ? host::PollTerminalKey(keyboard_) : host::PollRedirectedInput();
}

void TerminalDevice::WaitForInput() {
  FlushOut();
  host::WaitForStdin(keyboard_);
}

void TerminalDevice::DiscardTypeAhead() {
  if (input_is_terminal_) host::DiscardInput(keyboard_);
}

void TerminalDevice::Pause(int milliseconds) {
  FlushOut();
  host::SleepMilliseconds(milliseconds);
}

void TerminalDevice::Finish(const Console& console) {
  FlushOut();
  if (!output_is_terminal_) {
    host::RestoreTerminal("");
    return;
  }
  Draw(console);
  host::RestoreTerminal(output_gone_ ? std::string()
                                     : host::RenderEnd(shown_->cursor_row, shown_->cursor_col));
}

// On the terminal the screen was drawn on, the lines go below it: the
// screen scrolls up by a row first, so no cell it shows is written over. A
// dumb terminal got the screen as lines and is on a fresh line already.
void TerminalDevice::WriteDiagnostic(std::string_view lines) {
  if (output_is_terminal_ && shown_ && !output_gone_ && !dumb_ && host::StderrIsStdoutTerminal()) {
    std::string below = host::RenderBelow(shown_->height);
    below += lines;
    host::WriteStderr(below);
    return;
  }
  host::WriteStderr(lines);
}
