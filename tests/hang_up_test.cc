// A terminal that goes away while a run waits for a key, with the hang-up
// signal ignored (a hook with `trap '' HUP`, nohup) or with a terminal that
// is not the controlling one (no signal at all): the usage screen's wait,
// the key prompt after a failure and the German hold all end at once,
// without spinning, and a held run still writes its record.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"

namespace e2e {
namespace {

// Hang checks, not speed targets: a run that ends does so within a few
// hundred milliseconds; a spinning one burns a whole CPU until killed.
constexpr int kEndsWithinMs = 3000;
constexpr double kMostCpuSeconds = 0.2;

enum class Wait { kUsageScreen, kKeyPrompt, kHold };

struct HangUpCase {
  const char* name;
  const char* path;
  const char* shown;  // on the screen once the wait has begun
  Wait wait;
  bool controlling = true;
};

const HangUpCase kCases[] = {
    {"Base_UsageScreen", CallinkPath(), "ENTER", Wait::kUsageScreen},
    {"German_UsageScreen", CallinkdPath(), "ENTER", Wait::kUsageScreen},
    {"Base_KeyPrompt", CallinkPath(), "Hit any key", Wait::kKeyPrompt},
    {"German_KeyPrompt", CallinkdPath(), "Beliebige Taste", Wait::kKeyPrompt},
    {"German_Hold", CallinkdPath(), "JOHN DOE", Wait::kHold},
    {"Base_UsageScreen_NotControlling", CallinkPath(), "ENTER", Wait::kUsageScreen, false},
    {"German_Hold_NotControlling", CallinkdPath(), "JOHN DOE", Wait::kHold, false},
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class HungUpTerminal : public testing::TestWithParam<HangUpCase> {};

// The key prompt follows the report of a missing info folder. The hold is
// begun while the run waits for the info file's lock, which the test holds
// until the run is held.
TEST_P(HungUpTerminal, EndsTheWaitAndTheRunEndsAsAtTheEndOfInput) {
  const HangUpCase& c = GetParam();
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
  if (c.wait == Wait::kKeyPrompt) {
    ASSERT_EQ(rmdir(board.Path("MCMAIL").c_str()), 0);
  }
  const int lock = c.wait == Wait::kHold ? board.HoldInfoLock() : -1;

  Launch launch;
  launch.path = c.path;
  if (c.wait != Wait::kUsageScreen) launch.args = {"01"};
  launch.env = board.Environment();
  launch.ignored_signals = {SIGHUP};
  launch.controlling = c.controlling;
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  if (c.wait == Wait::kHold) {
    // Raw mode is set after the handlers: the hold key is noted from now.
    ASSERT_TRUE(
        screen.PumpUntil([&] { return !SameModes(screen.Modes(), screen.ModesAtStart()); }));
    screen.Signal(SIGTSTP);
  }
  ASSERT_TRUE(screen.WaitForText(c.shown));
  if (lock >= 0) close(lock);

  screen.HangUp();
  EXPECT_EQ(DescribeStatus(screen.WaitExit(kEndsWithinMs)), "exit 0");
  EXPECT_LT(screen.CpuSeconds(), kMostCpuSeconds);
  if (c.wait == Wait::kHold) {
    EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH").size(), kRecord);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWait, HungUpTerminal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
