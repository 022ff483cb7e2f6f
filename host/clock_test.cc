#include "host/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace host {
namespace {

TEST(SleepTest, SleepsAboutAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  SleepMilliseconds(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace host
