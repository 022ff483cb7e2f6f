// Both programs run as a shell's job and stopped on the usage screen: the
// terminal is given back while they are stopped, and taken again and drawn
// in full when they continue, so a key then ends the wait. The German
// edition's hold key is no stop, and a stop ignored from the start stays
// ignored.

#include <signal.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/ending_signals.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

// Long enough for a program that wrongly stopped to show it.
constexpr int kStillRunningMs = 300;

struct StopCase {
  const char* edition;
  const char* path;
  int signal_number;
  bool ignored_at_start;
  bool stops;
};

const StopCase kCases[] = {
    {"Base", CallinkPath(), SIGTSTP, false, true},
    {"Base", CallinkPath(), SIGTTIN, false, true},
    {"Base", CallinkPath(), SIGTTOU, false, true},
    {"German", CallinkdPath(), SIGTTIN, false, true},
    {"German", CallinkdPath(), SIGTTOU, false, true},
    {"German", CallinkdPath(), SIGTSTP, false, false},  // the hold key
    {"Base", CallinkPath(), SIGTTOU, true, false},
};

std::string CaseName(const StopCase& c) {
  return std::string(c.edition) + "_" + SignalName(c.signal_number) +
         (c.ignored_at_start ? "_IgnoredAtStart" : "");
}

void PrintTo(const StopCase& c, std::ostream* out) { *out << CaseName(c); }

class StopAndContinue : public testing::TestWithParam<StopCase> {};

TEST_P(StopAndContinue, GivesTheTerminalBackWhileStoppedAndRedrawsAfter) {
  const StopCase& c = GetParam();
  Launch launch;
  launch.path = c.path;
  launch.as_job = true;
  if (c.ignored_at_start) launch.ignored_signals = {c.signal_number};
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  ASSERT_TRUE(screen.WaitForText("ENTER"));
  screen.Signal(c.signal_number);

  if (!c.stops) {
    screen.PumpFor(kStillRunningMs);
    EXPECT_FALSE(test_support::Stopped(screen.pid()));
    EXPECT_FALSE(SameModes(screen.Modes(), screen.ModesAtStart())) << "not in raw mode";
  } else {
    ASSERT_TRUE(screen.PumpUntil([&] { return test_support::Stopped(screen.pid()); }))
        << "not stopped";
    EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart())) << "raw while stopped";
    EXPECT_TRUE(screen.PumpUntil([&] { return screen.PenIsReset() && screen.CursorVisible(); }))
        << "attributes or a hidden cursor left behind";
    // The shell takes the terminal for its prompt meanwhile, and `fg` hands
    // it back with its own modes and whatever it drew.
    ASSERT_TRUE(screen.SetModes(screen.ModesAtStart()));
    screen.ForgetPicture();
    screen.Signal(SIGCONT);
    EXPECT_TRUE(screen.WaitForText("ENTER")) << "not drawn again";
    EXPECT_FALSE(SameModes(screen.Modes(), screen.ModesAtStart())) << "not in raw mode again";
  }
  ASSERT_TRUE(screen.Send("x"));
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(BothEditions, StopAndContinue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return CaseName(info.param);
                         });

}  // namespace
}  // namespace e2e
