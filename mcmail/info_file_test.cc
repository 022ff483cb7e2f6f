#include "mcmail/info_file.h"

#include <gtest/gtest.h>

namespace {

struct PositionCase {
  const char* what;
  std::string file;
  int64_t position;
};

std::string WithBytesAt(size_t size, std::initializer_list<size_t> at, char byte) {
  std::string file(size, 'r');
  for (size_t i : at) file[i] = byte;
  return file;
}

std::string Tail(const std::string& file) {
  return file.size() > 128 ? file.substr(file.size() - 128) : file;
}

TEST(InfoFileWritePosition, OnlyATrailingRunOfMarksIsTheEnd) {
  const PositionCase cases[] = {
      {"empty file", "", 0},
      {"no mark", std::string(500, 'r'), 500},
      {"marks inside earlier data stay", WithBytesAt(500, {400, 450}, '\x1A'), 500},
      {"ten marks at the end are written over", std::string(490, 'r') + std::string(10, '\x1A'), 490},
      {"one mark at the end", std::string(201, 'r') + "\x1A", 201},
      {"a mark followed by data stays", std::string(201, 'r') + "\x1A" + "r", 203},
      {"the search looks back no further than 128 bytes", std::string(300, '\x1A'), 172},
      {"a file of marks only", std::string(20, '\x1A'), 0},
  };
  for (const PositionCase& c : cases)
    EXPECT_EQ(WritePosition(Tail(c.file), static_cast<int64_t>(c.file.size())), c.position) << c.what;
}

TEST(InfoFilePath, MadeFromMcmailAndTheLastByteOfTheTask) {
  const std::string_view env[] = {"MCMAILX=no", "MCMAIL=C:\\MCMAIL", "MCMAIL=second"};
  EXPECT_EQ(InfoFilePath(env, "01"), "C:\\MCMAIL\\Mcmail1.Inh");
  EXPECT_EQ(InfoFilePath(env, "32"), "C:\\MCMAIL\\Mcmail2.Inh");
  EXPECT_EQ(InfoFilePath(env, "01 "), "C:\\MCMAIL\\Mcmail .Inh");
  EXPECT_EQ(InfoFilePath({}, "01"), "\\Mcmail1.Inh");
}

}  // namespace
