#include "mcmail/info_file.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/posix/files.h"
#include "mcmail/info_record.h"
#include "system/formats.h"
#include "tests/fakes/fake_device.h"
#include "tests/support/scratch_file.h"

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
  const std::string folder(ReadSettings(env).info_folder);
  EXPECT_EQ(InfoFilePath(folder, "01"), "C:\\MCMAIL\\Mcmail1.Inh");
  EXPECT_EQ(InfoFilePath(folder, "32"), "C:\\MCMAIL\\Mcmail2.Inh");
  EXPECT_EQ(InfoFilePath(folder, "01 "), "C:\\MCMAIL\\Mcmail .Inh");
  EXPECT_EQ(InfoFilePath(ReadSettings({}).info_folder, "01"), "\\Mcmail1.Inh");
}

}  // namespace

// A German break between the pieces of a record must leave nothing of it in
// the info file, also when the record fills the write buffer, so that part of
// it would go out before the rest is built. Bytes the buffer already held are
// written out at the break, as at any close.
namespace {

int checks_until_break = 0;
bool BreakAfterSomeChecks() { return --checks_until_break == 0; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(InfoRecordBreak, ABreakWhileTheRecordIsBuiltLeavesNoneOfItInTheFile) {
  const std::string before(300, 'o');
  // Bytes in the write buffer before the record: none, or so many that the
  // record fills the buffer and it is written out in the middle.
  const size_t buffered_cases[] = {0, formats::kWriteBufferSize - 100};
  for (const size_t buffered : buffered_cases) {
    const std::string earlier(buffered, 'e');
    for (int pieces = 0; pieces <= 7; ++pieces) {  // 0: no break
      SCOPED_TRACE(std::to_string(buffered) + " bytes buffered, break at check " +
                   std::to_string(pieces));
      const test_support::ScratchFile scratch(before);
      ASSERT_FALSE(scratch.path().empty());
      ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
      const host::Opened opened =
          host::Files().OpenHostFile(scratch.path(), host::Access::kReadWrite,
                                     host::FileKind::kPlain, false, host::Sharing::kDenyWrite);
      ASSERT_EQ(opened.fault, host::Fault::kNone);
      OpenFile& file = TrackOpenFile(f.run.open_files, opened.handle);
      file.write_at = static_cast<int64_t>(before.size());
      ASSERT_EQ(WriteToFile(file, earlier), 0);
      checks_until_break = pieces;
      host::Keyboard keyboard;
      InstallBreakWatch(f.run.watch, f.console, {BreakAfterSomeChecks, nullptr, nullptr}, keyboard);
      const CallerFields fields{"NAME", "CITY", "ALIAS", "PHONE"};
      std::string record;
      const Result<std::string> built =
          BuildInfoRecord(kGermanEdition, f.run.watch, fields, host::LocalTime{});
      const bool broken = !built.Ok();
      if (broken) {
        EXPECT_EQ(f.Finish(built.Error()), 0);
      } else {
        record = built.Value();
        EXPECT_EQ(WriteToFile(file, record), 0);
        EXPECT_TRUE(CloseAllFiles(f.run.open_files).Ok());
      }
      EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr);
      if (pieces == 0) {
        EXPECT_FALSE(broken);
        ASSERT_EQ(record.size(), formats::kRecordSize);
        std::string whole = before + earlier;
        whole += record;
        EXPECT_EQ(ReadAll(scratch.path()), whole);
      } else {
        EXPECT_TRUE(broken);
        EXPECT_EQ(f.device.out, "*Unterbrochen*");
        EXPECT_EQ(ReadAll(scratch.path()), before + earlier);
      }
    }
  }
}

}  // namespace
