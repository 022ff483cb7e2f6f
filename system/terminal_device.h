#pragma once
// The console's device on a real terminal and real standard handles.

#include <optional>
#include <string>

#include "host/printer.h"
#include "host/screen.h"
#include "system/console.h"

/// The part of the grid a terminal of the given size shows: its top-left
/// cells, as many as fit. The cursor is put on the visible cell nearest to
/// the console's (a pending wrap shows in the last column).
host::ScreenImage VisiblePart(const Console& console, int terminal_width, int terminal_height);

class TerminalDevice : public ConsoleDevice {
 public:
  /// `printer`: the printer echo's host path (empty: the default device);
  /// `monochrome`: drawn without colours; `dumb`: the terminal takes no
  /// escape sequences (host::SetDumbTerminal).
  TerminalDevice(bool input_is_terminal, bool output_is_terminal, std::string printer = {},
                 bool monochrome = false, bool dumb = false);
  void Draw(const Console& console) override;
  void Beep() override;
  std::string& PendingOut() override;
  void Echo(std::string_view bytes) override;
  host::KeyRead PollKey() override;
  void WaitForInput() override;
  void DiscardTypeAhead() override;
  void Pause(int milliseconds) override;
  void Finish(const Console& console) override;
  void WriteDiagnostic(std::string_view lines) override;

  /// The run's keyboard, which the break watch's keys may be read into.
  host::Keyboard& Keyboard() { return keyboard_; }

 private:
  void FlushOut();

  static constexpr size_t kPendingOutBytes = 512;  // what redirected output starts with room for

  bool input_is_terminal_;
  bool output_is_terminal_;
  bool monochrome_;
  bool dumb_;
  bool output_gone_ = false;  // the terminal refused a write: nothing more is drawn
  std::string pending_out_;   // redirected output, written at the next wait or the end
  host::Printer printer_;
  host::Keyboard keyboard_;
  std::optional<host::ScreenImage> shown_;      // what the terminal shows now
  int terminal_width_ = host::kDosScreenWidth;  // the terminal's size as last read
  int terminal_height_ = host::kDosScreenHeight;
};
