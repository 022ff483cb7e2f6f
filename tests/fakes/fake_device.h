#pragma once
// A recording console device, and a run on it, for the unit tests.

#include <deque>
#include <stdexcept>
#include <string>

#include "run/run_end.h"
#include "system/break_watch.h"
#include "system/console.h"
#include "system/run_state.h"

class FakeDevice : public ConsoleDevice {
 public:
  void Draw(const Console& /*console*/) override { ++draws; }
  void Beep() override {
    ++beeps;
    draws_before_beep = draws;
  }
  std::string& PendingOut() override { return out; }
  void Echo(std::string_view bytes) override { echoed.append(bytes); }
  host::KeyRead PollKey() override {
    ++polls;
    if (keys.empty()) return host::KeyRead{end_of_input, ""};
    std::string key = keys.front();
    keys.pop_front();
    return host::KeyRead{false, key};
  }
  void WaitForInput() override {
    ++waits;
    if (keys.empty() && !end_of_input) throw std::logic_error("would wait forever");
  }
  void DiscardTypeAhead() override {
    ++discards;
    keys.erase(keys.begin(), keys.begin() + static_cast<long>(discard_count));
  }
  void Pause(int /*milliseconds*/) override { ++pauses; }
  void Finish(const Console& /*console*/) override { ++finishes; }

  std::deque<std::string> keys;
  size_t discard_count = 0;  // keys that DiscardTypeAhead drops
  bool end_of_input = false;
  std::string out, echoed;
  int draws = 0, beeps = 0, draws_before_beep = -1, polls = 0, waits = 0;
  int discards = 0, pauses = 0, finishes = 0;
};

/// A run of `edition` whose console is on a fake device. Finish() ends it
/// as the program would, without ending the process.
struct ConsoleFixture {
  explicit ConsoleFixture(const Edition& edition, bool redirected = false,
                          bool input_redirected = false)
      : run(edition) {
    ConsoleInit(console, 80, 25, redirected, &device);
    console.input_redirected = input_redirected;
  }

  /// Ends the run as `ended` says and gives back its exit status.
  int Finish(const Status& ended) { return FinishRun(run, ended); }

  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= console.width; ++col)
      text += static_cast<char>(CellAt(console, row, col).ch);
    return text;
  }

  FakeDevice device;
  host::Keyboard keyboard;  // what the break watch's keys are read into
  RunState run;
  Console& console = run.console;
};
