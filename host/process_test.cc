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

TEST(EnvironmentValueTest, ExactCaseSensitiveName) {
  const std::vector<std::string_view> entries = {
      "MAXIMUS=wrong", "max=wrong", "MA=wrong", "MAX", "MAX=C:\\MAX", "MAX=second",
  };
  EXPECT_EQ(EnvironmentValue(entries, "MAX"), "C:\\MAX");
  EXPECT_EQ(EnvironmentValue(entries, "MCMAIL"), "");
  EXPECT_EQ(EnvironmentValue(entries, "max"), "wrong");
}

TEST(EnvironmentValueTest, ValueIsEveryByteAfterTheFirstEquals) {
  const std::vector<std::string_view> entries = {"A= x=y ", "EMPTY=", "B==", "C=\x81\x1b"};
  EXPECT_EQ(EnvironmentValue(entries, "A"), " x=y ");
  EXPECT_EQ(EnvironmentValue(entries, "EMPTY"), "");
  EXPECT_EQ(EnvironmentValue(entries, "B"), "=");
  EXPECT_EQ(EnvironmentValue(entries, "C"), "\x81\x1b");
  EXPECT_EQ(EnvironmentValue({}, "A"), "");
}

#ifdef _WIN32
int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
void unsetenv(const char* name) { _putenv_s(name, ""); }
#endif

TEST(EnvironmentEntriesTest, ReadsTheProcessEnvironment) {
  ASSERT_EQ(setenv("CALLINK_PROCESS_TEST", "a=b c", 1), 0);
  const std::vector<std::string_view> entries = EnvironmentEntries();
  EXPECT_EQ(EnvironmentValue(entries, "CALLINK_PROCESS_TEST"), "a=b c");
  int found = 0;
  for (std::string_view entry : entries) {
    if (entry == "CALLINK_PROCESS_TEST=a=b c") ++found;
  }
  EXPECT_EQ(found, 1);
  unsetenv("CALLINK_PROCESS_TEST");
  EXPECT_EQ(EnvironmentValue(EnvironmentEntries(), "CALLINK_PROCESS_TEST"), "");
  EXPECT_EQ(EnvironmentValue(entries, "CALLINK_PROCESS_TEST"), "a=b c");  // still valid
}

}  // namespace
}  // namespace host
