/*
 * Runs the current test again by forking and executing the same binary with a filter that names
 * it; an environment variable tells the copy that it is the copy.
 */
#include "tests/support/fresh_process.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"

namespace test_support {
namespace {

// Set in the environment of the fresh copy.
constexpr char kFreshVariable[] = "CALLINK_TEST_FRESH_PROCESS";

}  // namespace

bool InFreshProcess() { return getenv(kFreshVariable) != nullptr; }

int RunThisTestInAFreshProcess(int deadline_ms) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  return RunInChild(
      [&]() -> int {
        setenv(kFreshVariable, "1", 1);
        execl("/proc/self/exe", "fresh test process", filter.c_str(), "--gtest_brief=1",
              static_cast<char*>(nullptr));
        // Reached only when execl fails; the non-zero code keeps that from looking like a pass.
        return 127;
      },
      deadline_ms);
}

}  // namespace test_support
