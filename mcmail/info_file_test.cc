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

// A German break ends the run with the info file's buffer written out, as
// at any close: bytes it held before the record, and the record when it
// was put in, whole, also when it filled the buffer and part of it went out
// at once. Nothing of a record is there when the break came before it.
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(InfoRecordBreak, ABreakWritesOutWhatTheBufferHoldsAndNoPartOfARecord) {
  const std::string before(300, 'o');
  const CallerFields fields{"NAME", "CITY", "ALIAS", "PHONE"};
  const std::string record = BuildInfoRecord(kGermanEdition, fields, host::LocalTime{});
  // Bytes in the write buffer before the record: none, or so many that the
  // record fills the buffer and it is written out in the middle.
  for (const size_t buffered : {size_t{0}, formats::kWriteBufferSize - 100}) {
    for (const bool record_put : {false, true}) {
      SCOPED_TRACE(std::to_string(buffered) + " bytes buffered, record " +
                   (record_put ? "put in" : "not yet put in"));
      const std::string earlier(buffered, 'e');
      const test_support::ScratchFile scratch(before);
      ASSERT_FALSE(scratch.path().empty());
      ConsoleFixture f(kGermanEdition, /*redirected=*/true, /*input_redirected=*/true);
      const host::Opened opened =
          host::Files().OpenHostFile(scratch.path(), host::Access::kReadWrite,
                                     host::FileKind::kPlain, false, host::Sharing::kDenyWrite);
      ASSERT_EQ(opened.fault, host::Fault::kNone);
      OpenFile& file = TrackOpenFile(f.run.open_files, opened.handle, &f.run.info_file);
      file.write_at = static_cast<int64_t>(before.size());
      ASSERT_TRUE(WriteToFile(file, earlier, FailSite::kWriteInfo).Ok());
      if (record_put) {
        ASSERT_TRUE(WriteToFile(file, record, FailSite::kWriteInfo).Ok());
      }
      EXPECT_EQ(f.Finish(Break{}), 0);
      EXPECT_EQ(f.device.out, "*Unterbrochen*");
      EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr);
      EXPECT_EQ(ReadAll(scratch.path()), before + earlier + (record_put ? record : ""));
    }
  }
}

}  // namespace
