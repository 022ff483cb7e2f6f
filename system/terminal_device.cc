#include "system/terminal_device.h"

#include "host/terminal.h"

namespace {

host::ScreenImage ImageOf(const Console& console) {
  host::ScreenImage image;
  image.width = console.width;
  image.height = console.height;
  image.cells.reserve(console.cells.size());
  for (const Cell& cell : console.cells) image.cells.push_back({cell.ch, cell.attr});
  image.cursor_row = console.row;
  // A pending wrap shows in the last column.
  image.cursor_col = console.col > console.width ? console.width : console.col;
  return image;
}

}  // namespace

TerminalDevice::TerminalDevice(bool input_is_terminal, bool output_is_terminal)
    : input_is_terminal_(input_is_terminal), output_is_terminal_(output_is_terminal) {}

void TerminalDevice::Draw(const Console& console) {
  FlushOut();
  if (!output_is_terminal_) return;
  host::ScreenImage image = ImageOf(console);
  const std::string bytes = host::RenderDiff(shown_ ? &*shown_ : nullptr, image);
  if (!bytes.empty()) host::WriteStdout(bytes);
  shown_ = std::move(image);
}

void TerminalDevice::Beep() {
  if (output_is_terminal_) host::WriteStdout("\a");
}

void TerminalDevice::WriteOut(std::string_view bytes) { pending_out_.append(bytes); }

void TerminalDevice::FlushOut() {
  if (pending_out_.empty()) return;
  host::WriteStdout(pending_out_);
  pending_out_.clear();
}

void TerminalDevice::Echo(std::string_view bytes) { host::AppendToPrinter(bytes); }

KeyPoll TerminalDevice::PollKey() {
  FlushOut();
  const host::KeyRead read =
      input_is_terminal_ ? host::PollTerminalKey() : host::PollRedirectedInput();
  return KeyPoll{read.end_of_input, read.key};
}

void TerminalDevice::WaitForInput() {
  FlushOut();
  host::WaitForStdin();
}

void TerminalDevice::DiscardTypeAhead() {
  if (input_is_terminal_) host::DiscardInput();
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
  host::RestoreTerminal(host::RenderEnd(shown_->cursor_row, shown_->cursor_col));
}
