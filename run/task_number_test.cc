#include "run/task_number.h"

#include <gtest/gtest.h>

#include "host/process.h"

namespace {

TEST(TaskNumber, FromCommandTail) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   ", ""},
      {" 01", "01"},
      {"  01 ", "01 "},
      {" 1", "1"},
      {" 01 x", "01 X"},
      {" ab", "AB"},
      {" \t01", "\t01"},
      {" 01\rjunk", "01"},
      {std::string(" 0\0"
                   "1",
                   4),
       "0"},
      {" \x84z", "\x84Z"},
  };
  for (const auto& [tail, task] : cases) EXPECT_EQ(TaskNumber(tail), task) << tail;
}

TEST(TaskNumber, CommandTailIsRebuiltFromTheWords) {
  const char* none[] = {"callink"};
  EXPECT_EQ(host::CommandTail(1, none), "");
  const char* quoted[] = {"callink", "01 "};
  EXPECT_EQ(TaskNumber(host::CommandTail(2, quoted)), "01 ");
  const char* two[] = {"callink", "01", "x"};
  EXPECT_EQ(host::CommandTail(3, two), " 01 x");
  const std::string long_word(200, '7');
  const char* too_long[] = {"callink", long_word.c_str()};
  EXPECT_EQ(host::CommandTail(2, too_long).size(), 126U);
}

}  // namespace
