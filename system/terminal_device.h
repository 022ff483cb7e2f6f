#pragma once
// The console's device on a real terminal and real standard handles.

#include <optional>
#include <string>

#include "host/screen.h"
#include "system/console.h"

class TerminalDevice : public ConsoleDevice {
 public:
  TerminalDevice(bool input_is_terminal, bool output_is_terminal);
  void Draw(const Console& console) override;
  void Beep() override;
  void WriteOut(std::string_view bytes) override;
  void Echo(std::string_view bytes) override;
  KeyPoll PollKey() override;
  void WaitForInput() override;
  void DiscardTypeAhead() override;
  void Pause(int milliseconds) override;
  void Finish(const Console& console) override;

 private:
  void FlushOut();

  bool input_is_terminal_;
  bool output_is_terminal_;
  std::string pending_out_;  // redirected output, written at the next wait or the end
  std::optional<host::ScreenImage> shown_;  // what the terminal shows now
};
