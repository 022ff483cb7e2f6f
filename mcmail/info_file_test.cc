#include "mcmail/info_file.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/files.h"
#include "mcmail/info_record.h"
#include "tests/fakes/fake_device.h"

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
      {"ten marks at the end are written over", std::string(490, 'r') + std::string(10, '\x1A'),
       490},
      {"one mark at the end", std::string(201, 'r') + "\x1A", 201},
      {"a mark followed by data stays", std::string(201, 'r') + "\x1A" + "r", 203},
      {"the search looks back no further than 128 bytes", std::string(300, '\x1A'), 172},
      {"a file of marks only", std::string(20, '\x1A'), 0},
  };
  for (const PositionCase& c : cases)
    EXPECT_EQ(WritePosition(Tail(c.file), static_cast<int64_t>(c.file.size())), c.position)
        << c.what;
}

TEST(InfoFilePath, MadeFromMcmailAndTheLastByteOfTheTask) {
  const std::string_view env[] = {"MCMAILX=no", "MCMAIL=C:\\MCMAIL", "MCMAIL=second"};
  EXPECT_EQ(InfoFilePath(env, "01"), "C:\\MCMAIL\\Mcmail1.Inh");
  EXPECT_EQ(InfoFilePath(env, "32"), "C:\\MCMAIL\\Mcmail2.Inh");
  EXPECT_EQ(InfoFilePath(env, "01 "), "C:\\MCMAIL\\Mcmail .Inh");
  EXPECT_EQ(InfoFilePath({}, "01"), "\\Mcmail1.Inh");
}

}  // namespace

// A German break between the pieces of a record must leave the info file as
// it was: nothing of a half-built record reaches it.
namespace {

int checks_until_break = 0;
bool BreakAfterSomeChecks() { return --checks_until_break == 0; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(InfoRecordBreak, ABreakWhileTheRecordIsBuiltLeavesTheFileAsItWas) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "callink-break-test.inh").string();
  const std::string before(300, 'o');
  for (int pieces = 1; pieces <= 7; ++pieces) {
    std::ofstream(path, std::ios::binary) << before;
    ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
    const host::Opened opened = host::OpenHostFile(path, host::Access::kReadWrite);
    ASSERT_EQ(opened.fault, host::Fault::kNone);
    OpenFile& file = TrackOpenFile(opened.handle);
    file.write_at = 300;
    checks_until_break = pieces;
    InstallBreakWatch(f.console, {BreakAfterSomeChecks, nullptr, nullptr});
    CallerFields fields{"NAME", "CITY", "ALIAS", "PHONE"};
    EXPECT_THROW(
        {
          const std::string record = BuildInfoRecord(kGermanEdition, fields, host::LocalTime{});
          WriteToFile(file, record);
          CloseAllFiles();
        },
        ProgramEnded)
        << pieces;
    EXPECT_EQ(f.device.out, "*Unterbrochen*");
    EXPECT_EQ(FirstOpenFile(), nullptr);
    EXPECT_EQ(ReadAll(path), before) << pieces;
  }
  std::filesystem::remove(path);
}

}  // namespace
