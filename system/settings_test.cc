#include "system/settings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

#ifdef CALLINK_TEST_WAITS
// A test build shortens the two waits from the environment: whole
// milliseconds, the first entry of a name; anything else keeps the real wait.
TEST(ReadSettingsTest, ATestBuildTakesItsWaitsFromTheEnvironment) {
  struct Case {
    std::vector<std::string_view> environment;
    int lock_wait_ms;
    int stream_deadline_ms;
  };
  const Case cases[] = {
      {{}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS=300", "CALLINK_TEST_STREAM_DEADLINE_MS=0"}, 300, 0},
      {{"CALLINK_TEST_STREAM_DEADLINE_MS=2000", "CALLINK_TEST_STREAM_DEADLINE_MS=5"},
       kLockWaitMs,
       2000},
      {{"CALLINK_TEST_LOCK_WAIT_MS=600000"}, 600000, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS=600001"}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS=99999999999"}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS=-5"}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS=300ms"}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS= 300"}, kLockWaitMs, kStreamDeadlineMs},
      {{"CALLINK_TEST_LOCK_WAIT_MS="}, kLockWaitMs, kStreamDeadlineMs},
      {{"callink_test_lock_wait_ms=300"}, kLockWaitMs, kStreamDeadlineMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "none" : c.environment[0]);
    const Settings settings = ReadSettings(c.environment);
    EXPECT_EQ(settings.lock_wait_ms, c.lock_wait_ms);
    EXPECT_EQ(settings.stream_deadline_ms, c.stream_deadline_ms);
  }
}
#endif

// A variable is found by its exact name, case and all; the first entry of
// a name counts, and an entry without '=' names nothing.
TEST(ReadSettingsTest, ExactCaseSensitiveNamesAndTheFirstEntry) {
  const std::vector<std::string_view> environment = {
      "MAXIMUS=wrong", "max=wrong",   "MA=wrong",   "MAX",       "MAX=C:\\MAX",
      "MAX=second",    "mcmail=nope", "NO_COLOR=1", "NO_COLOR=",
  };
  const Settings settings = ReadSettings(environment);
  EXPECT_EQ(settings.last_user_folder, "C:\\MAX");
  EXPECT_EQ(settings.info_folder, "");
  EXPECT_TRUE(settings.monochrome);
}

// The value is every byte after the first '=', CP437 and control bytes as
// they are.
TEST(ReadSettingsTest, ValueIsEveryByteAfterTheFirstEquals) {
  const std::vector<std::string_view> environment = {"MAX= x=y ", "MCMAIL=\x81\x1b",
                                                     "CALLINK_PRINTER==", "TERM=dumb"};
  const Settings settings = ReadSettings(environment);
  EXPECT_EQ(settings.last_user_folder, " x=y ");
  EXPECT_EQ(settings.info_folder, "\x81\x1b");
  EXPECT_EQ(settings.printer, "=");
  EXPECT_TRUE(settings.dumb_terminal);
}

TEST(ReadSettingsTest, AnEmptyEnvironmentSetsNothing) {
  const Settings settings = ReadSettings({});
  EXPECT_EQ(settings.last_user_folder, "");
  EXPECT_EQ(settings.info_folder, "");
  EXPECT_EQ(settings.printer, "");
  EXPECT_FALSE(settings.monochrome || settings.fail_status || settings.dumb_terminal);
}

}  // namespace
