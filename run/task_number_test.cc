/*
 * Runs TaskNumber over a table of command tails and compares each result.
 */
#include "run/task_number.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskNumber, FromCommandTail) {
  // The NUL case splits its literal because "\01" would be one octal escape, and gives length 4 to
  // keep the byte after the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   ", ""},
      {" 01", "01"},
      {" 01 ", "01 "},  // a quoted "01 ": its blank is part of the task number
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

}  // namespace
