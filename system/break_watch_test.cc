#include "system/break_watch.h"

#include <gtest/gtest.h>

#include "run/editions.h"
#include "system/console.h"
#include "tests/fakes/fake_device.h"

namespace {

bool once_flag = false;
// Clears the flag as it reports it, so one press is seen once, as BreakKeys asks of its functions.
bool TakeOnce() {
  const bool was = once_flag;
  once_flag = false;
  return was;
}

// The keys a console hands over as input are read into the run's keyboard,
// where the keys typed with them stay for the run.
const host::Keyboard* taken_from = nullptr;
bool TakeOnceFrom(host::Keyboard& keyboard) {
  taken_from = &keyboard;
  return TakeOnce();
}

TEST(BreakWatch, GermanBreakWritesInterruptedAndEnds) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  InstallBreakWatch(f.run.watch, f.console, {TakeOnce, nullptr, nullptr}, f.keyboard);
  once_flag = true;
  const Status broke = CheckedSetColours(f.console, 7, 0);  // every console step checks first
  ASSERT_FALSE(broke.Ok());
  EXPECT_EQ(f.Finish(broke), 0);
  EXPECT_EQ(f.device.out, "*Unterbrochen*");
}

TEST(BreakWatch, ABreakEndsWithStatusZeroEvenWithTheFailStatusOn) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  f.run.settings.fail_status = true;
  InstallBreakWatch(f.run.watch, f.console, {TakeOnce, nullptr, nullptr}, f.keyboard);
  once_flag = true;
  const Status broke = BreakCheck(f.run.watch);
  ASSERT_FALSE(broke.Ok());
  EXPECT_TRUE(broke.Broke());
  EXPECT_EQ(f.Finish(broke), 0);
}

// On its way out a run is neither held nor broken again.
TEST(BreakWatch, TheEndOfTheRunStopsTheWatch) {
  ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
  InstallBreakWatch(f.run.watch, f.console, {TakeOnce, nullptr, nullptr}, f.keyboard);
  EXPECT_EQ(f.Finish(Status()), 0);
  once_flag = true;
  EXPECT_TRUE(BreakCheck(f.run.watch).Ok());
  EXPECT_TRUE(CheckedWriteText(f.console, "x", false).Ok());
  EXPECT_TRUE(once_flag);
  once_flag = false;
}

// The base run installs no watch: a noted break stays unseen.
TEST(BreakWatch, WithoutAWatchNothingIsTaken) {
  ConsoleFixture f(kBaseEdition, true, true);
  once_flag = true;
  EXPECT_TRUE(CheckedSetColours(f.console, 7, 0).Ok());
  EXPECT_TRUE(BreakCheck(f.run.watch).Ok());
  EXPECT_TRUE(once_flag);
}

TEST(BreakWatch, PrinterToggleEchoesScreenOutput) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.run.watch, f.console, {nullptr, nullptr, TakeOnceFrom}, f.keyboard);
  once_flag = true;
  taken_from = nullptr;
  EXPECT_TRUE(CheckedWriteText(f.console, "Name", true).Ok());
  EXPECT_EQ(f.device.echoed, "Name\r\n");
  EXPECT_EQ(taken_from, &f.keyboard);
}

TEST(BreakWatch, HoldWaitsForAKey) {
  ConsoleFixture f(kGermanEdition);
  InstallBreakWatch(f.run.watch, f.console, {nullptr, TakeOnceFrom, nullptr}, f.keyboard);
  once_flag = true;
  taken_from = nullptr;
  f.device.keys = {"", "h"};
  EXPECT_TRUE(CheckedWriteText(f.console, "x", false).Ok());
  EXPECT_EQ(taken_from, &f.keyboard);
  EXPECT_TRUE(f.device.keys.empty());
  EXPECT_EQ(f.device.waits, 1);
}

}  // namespace
