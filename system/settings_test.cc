#include "system/settings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

#ifdef CALLINK_TEST_WAITS
// A test build shortens the two waits from the environment: whole
// milliseconds, the first entry of a name; anything else keeps the real wait.
TEST(SettingsTest, ATestBuildTakesItsWaitsFromTheEnvironment) {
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

}  // namespace
