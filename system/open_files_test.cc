#include "system/open_files.h"

#include <gtest/gtest.h>

#include <string>

#include "system/formats.h"
#include "tests/fakes/fake_files.h"

namespace {

using host::Fault;

constexpr const char* kPath = "/board/MCMAIL1.INH";
constexpr int kOsError = 28;  // what the host said, whatever the number means

// A file of earlier records ending in end marks, opened for the next record
// the way the info file is: writing starts over the marks, and the marks and
// the old length are what a failed write must give back.
OpenFile& OpenForAppend(FakeFiles& files, OpenFiles& open, const std::string& before,
                        int64_t write_at) {
  files.files[kPath] = before;
  const host::Opened opened = files.OpenHostFile(
      kPath, host::Access::kReadWrite, host::FileKind::kPlain, false, host::Sharing::kDenyWrite);
  OpenFile& file = TrackOpenFile(open, opened.handle, nullptr);
  file.write_at = write_at;
  file.restore_size = static_cast<int64_t>(before.size());
  file.restore_bytes = before.substr(static_cast<size_t>(write_at));
  return file;
}

// A write that fails partway, at the close or when the buffer fills, leaves
// the file byte for byte as it was and reports the failure, with the
// write's own refusal.
TEST(OpenFiles, AFailedWriteIsPutBack) {
  struct Case {
    const char* what;
    size_t partial_bytes;
    size_t bytes;  // written before the close; above the buffer's size it fills
    Fault fault;
    int error;
  };
  const Case cases[] = {
      {"disk full at the close", 100, 202, Fault::kNoSpace, 61},
      {"size limit at the close", 1, 202, Fault::kTooLarge, 61},
      {"short write", 201, 202, Fault::kShortWrite, 61},
      {"write-protected", 0, 202, Fault::kWriteProtected, 70},
      {"I/O error", 50, 202, Fault::kIo, 75},
      {"disk full as the buffer fills", 300, formats::kWriteBufferSize + 10, Fault::kNoSpace, 61},
  };
  const std::string before = std::string(404, 'r') + "\x1A\x1A\x1A";
  for (const Case& c : cases) {
    FakeFiles files;
    OpenFiles open;
    OpenFile& file = OpenForAppend(files, open, before, 404);
    files.write_fault = {c.fault, kOsError};
    files.partial_bytes = c.partial_bytes;
    Status written = WriteToFile(file, std::string(c.bytes, 'x'), FailSite::kWriteInfo);
    const FailSite site = written.Ok() ? FailSite::kCloseFiles : FailSite::kWriteInfo;
    if (written.Ok()) written = CloseOpenFile(file);
    ASSERT_FALSE(written.Ok()) << c.what;
    EXPECT_EQ(written.Error().error, c.error) << c.what;
    EXPECT_EQ(written.Error().site, site) << c.what;
    EXPECT_EQ(written.Error().refusal.fault, c.fault) << c.what;
    EXPECT_EQ(written.Error().refusal.os_error, kOsError) << c.what;
    EXPECT_EQ(files.files.at(kPath), before) << c.what;
    if (OpenFile* left = FirstOpenFile(open)) {
      EXPECT_TRUE(CloseOpenFile(*left).Ok());
    }
  }
}

TEST(OpenFiles, AWriteOutGoesOverTheEndMarksAndTheRestFollowsAtTheClose) {
  FakeFiles files;
  OpenFiles open;
  OpenFile& file = OpenForAppend(files, open, "rec\x1A\x1A", 3);
  const std::string record(formats::kWriteBufferSize + 2, 'x');
  EXPECT_TRUE(WriteToFile(file, record, FailSite::kWriteInfo).Ok());
  EXPECT_EQ(files.writes.size(), 1U);  // the full buffer
  EXPECT_TRUE(CloseOpenFile(file).Ok());
  EXPECT_EQ(files.files.at(kPath), "rec" + record);
  EXPECT_EQ(FirstOpenFile(open), nullptr);
}

// A host may report a deferred write only at the close: after writing, a
// refused close is a failed write; with nothing written it is no failure.
TEST(OpenFiles, ARefusedCloseAfterWritingIsReported) {
  for (const bool writes : {true, false}) {
    FakeFiles files;
    OpenFiles open;
    OpenFile& file = OpenForAppend(files, open, "", 0);
    files.close_fault = {Fault::kNoSpace};
    if (writes) {
      EXPECT_TRUE(WriteToFile(file, "record", FailSite::kWriteInfo).Ok());
    }
    const Status closed = CloseOpenFile(file);
    EXPECT_EQ(closed.Ok(), !writes);
    if (writes) {
      EXPECT_EQ(closed.Error().error, 61);
    }
  }
}

}  // namespace
