#pragma once
// The console's device on a real terminal and real standard handles.

#include <optional>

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
  bool input_is_terminal_;
  bool output_is_terminal_;
  std::optional<host::ScreenImage> shown_;  // what the terminal shows now
};
