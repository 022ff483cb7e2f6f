#include "host/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace host {
namespace {

TEST(CommandTailTest, NoArgumentsGiveAnEmptyTail) {
  const char* argv[] = {"callink", nullptr};
  EXPECT_EQ(CommandTail(1, argv), "");
  EXPECT_EQ(CommandTail(0, argv), "");
}

TEST(CommandTailTest, ArgumentsAreJoinedAfterOneSpace) {
  const char* one[] = {"callink", "01", nullptr};
  EXPECT_EQ(CommandTail(2, one), " 01");
  const char* three[] = {"callink", "a", "b", "c", nullptr};
  EXPECT_EQ(CommandTail(4, three), " a b c");
}

TEST(CommandTailTest, QuotedBlanksAndEmptyWordsAreKept) {
  const char* argv[] = {"callink", "01 ", "", "x", nullptr};
  EXPECT_EQ(CommandTail(4, argv), " 01   x");
}

TEST(CommandTailTest, BytesPassUnchanged) {
  const char* argv[] = {"callink", "\x81\xe1\x1b", nullptr};
  EXPECT_EQ(CommandTail(2, argv), " \x81\xe1\x1b");
}

TEST(CommandTailTest, CutTo126Bytes) {
  const std::string long_word(200, 'x');
  const char* argv[] = {"callink", long_word.c_str(), nullptr};
  const std::string tail = CommandTail(2, argv);
  EXPECT_EQ(tail.size(), 126U);
  EXPECT_EQ(tail, " " + std::string(125, 'x'));

  const std::string word(62, 'y');
  const char* three[] = {"callink", word.c_str(), word.c_str(), word.c_str(), nullptr};
  const std::string cut = CommandTail(4, three);
  EXPECT_EQ(cut, " " + word + " " + word);  // exactly 126 bytes
  EXPECT_EQ(cut.size(), 126U);

  const std::string exact(125, 'z');
  const char* fits[] = {"callink", exact.c_str(), nullptr};
  EXPECT_EQ(CommandTail(2, fits), " " + exact);
}

#ifdef _WIN32
int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
void unsetenv(const char* name) { _putenv_s(name, ""); }
#endif

// How many entries are named `name`, and whether one of them is `entry`.
int EntriesNamed(const std::vector<std::string_view>& entries, std::string_view name,
                 std::string_view entry) {
  int named = 0;
  for (std::string_view found : entries) {
    if (!found.starts_with(name) || found.size() == name.size() || found[name.size()] != '=')
      continue;
    ++named;
    EXPECT_EQ(found, entry);
  }
  return named;
}

TEST(EnvironmentEntriesTest, ReadsTheProcessEnvironment) {
  ASSERT_EQ(setenv("CALLINK_PROCESS_TEST", "a=b c", 1), 0);
  const std::vector<std::string_view> entries = EnvironmentEntries();
  EXPECT_EQ(EntriesNamed(entries, "CALLINK_PROCESS_TEST", "CALLINK_PROCESS_TEST=a=b c"), 1);
  unsetenv("CALLINK_PROCESS_TEST");
  EXPECT_EQ(EntriesNamed(EnvironmentEntries(), "CALLINK_PROCESS_TEST", ""), 0);
  // What an earlier call gave stays valid.
  EXPECT_EQ(EntriesNamed(entries, "CALLINK_PROCESS_TEST", "CALLINK_PROCESS_TEST=a=b c"), 1);
}

}  // namespace
}  // namespace host
