#include "system/break_watch.h"

#include <gtest/gtest.h>

#include "run/editions.h"
#include "system/console.h"
#include "system/run_end.h"
#include "tests/fakes/fake_device.h"

namespace {

bool once_flag = false;
bool TakeOnce() {
  const bool was = once_flag;
  once_flag = false;
  return was;
}

TEST(BreakWatch, GermanBreakWritesInterruptedAndEnds) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  InstallBreakWatch(f.console, {TakeOnce, nullptr, nullptr});
  once_flag = true;
  const Status broke = CheckedSetColours(f.console, 7, 0);  // every console step checks first
  ASSERT_FALSE(broke.Ok());
  try {
    Fail(broke.Error());
    FAIL() << "the break should have ended the run";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_EQ(f.device.out, "*Unterbrochen*");
}

TEST(BreakWatch, ABreakEndsWithStatusZeroEvenWithTheFailStatusOn) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  SetFailStatus(true);
  InstallBreakWatch(f.console, {TakeOnce, nullptr, nullptr});
  once_flag = true;
  const Status broke = BreakCheck();
  ASSERT_FALSE(broke.Ok());
  EXPECT_TRUE(broke.Error().broke);
  try {
    Fail(broke.Error());
    FAIL() << "the break should have ended the run";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  SetFailStatus(false);
}

// The base run installs no watch: a noted break stays unseen.
TEST(BreakWatch, WithoutAWatchNothingIsTaken) {
  ConsoleFixture f(kBaseEdition, true, true);
  once_flag = true;
  EXPECT_TRUE(CheckedSetColours(f.console, 7, 0).Ok());
  EXPECT_TRUE(BreakCheck().Ok());
  EXPECT_TRUE(once_flag);
}

TEST(BreakWatch, PrinterToggleEchoesScreenOutput) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.console, {nullptr, nullptr, TakeOnce});
  once_flag = true;
  EXPECT_TRUE(CheckedWriteText(f.console, "Name", true).Ok());
  EXPECT_EQ(f.device.echoed, "Name\r\n");
}

TEST(BreakWatch, HoldWaitsForAKey) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.console, {nullptr, TakeOnce, nullptr});
  once_flag = true;
  f.device.keys = {"", "h"};
  EXPECT_TRUE(CheckedWriteText(f.console, "x", false).Ok());
  EXPECT_TRUE(f.device.keys.empty());
  EXPECT_EQ(f.device.waits, 1);
}

}  // namespace
