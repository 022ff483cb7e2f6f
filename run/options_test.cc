/*
 * Checks how the arguments after --show are read: what counts as a task number, which record count
 * --last gives, and which argument lists end with an error text.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ShowRequest Parse(std::vector<const char*> args) {
  // Fills argv[0] and argv[1], so the first word of a case lands at argv[2], where the parser
  // looks for the target. No null pointer follows the last word: argc alone marks the end.
  args.insert(args.begin(), {"callink", "--show"});
  return ParseShowArguments(static_cast<int>(args.size()), args.data());
}

TEST(ShowOptionTest, TellsATaskFromAFile) {
  struct Case {
    const char* argument;
    bool is_task;
  };
  const Case cases[] = {
      {"01", true},          {"1", true},     {"0a", true},           {"123", true},
      {"1234", false},       {"./01", false}, {"MCMAIL1.INH", false}, {"C:\\X", false},
      {"/srv/x.inh", false}, {"0 1", false},  {"\x81", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTaskArgument(c.argument), c.is_task) << c.argument;
}

TEST(ShowOptionTest, TakesATargetAndTheLastCount) {
  const ShowRequest plain = Parse({"01"});
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(plain.target, "01");
  EXPECT_TRUE(plain.is_task);
  EXPECT_EQ(plain.last, 0U);

  const ShowRequest last = Parse({"info.inh", "--last", "3"});
  EXPECT_EQ(last.error, "");
  EXPECT_FALSE(last.is_task);
  EXPECT_EQ(last.last, 3U);
  // A count too large for size_t stops at the maximum instead of wrapping round to a small one.
  EXPECT_EQ(Parse({"01", "--last", "99999999999999999999999"}).last, SIZE_MAX);

  // With "--last" first, the dash in the target's place is refused; "01 --last 2 x" fails only on
  // the word left over.
  for (const std::vector<const char*>& wrong :
       std::vector<std::vector<const char*>>{{},
                                             {""},
                                             {"--last", "2"},
                                             {"01", "--last"},
                                             {"01", "--last", "0"},
                                             {"01", "--last", "-2"},
                                             {"01", "--last", "2x"},
                                             {"01", "02"},
                                             {"01", "--last", "2", "x"}}) {
    EXPECT_NE(Parse(wrong).error, "") << wrong.size();
  }
}

}  // namespace
