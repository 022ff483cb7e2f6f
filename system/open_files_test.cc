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

// Each write is noted while it lasts, where it starts and how long it is,
// and the note goes once it is done, written or put back.
TEST(OpenFiles, AWriteIsNotedWhileItLasts) {
  for (const Fault fault : {Fault::kNone, Fault::kNoSpace}) {
    FakeFiles files;
    OpenFiles open;
    OpenFile& file = OpenForAppend(files, open, "rec\x1A", 3);
    files.write_fault = {fault, 0};
    EXPECT_TRUE(WriteToFile(file, std::string(202, 'x'), FailSite::kWriteInfo).Ok());
    EXPECT_EQ(CloseOpenFile(file).Ok(), fault == Fault::kNone);
    EXPECT_EQ(files.noted, std::vector<std::string>{"3 202"});
    EXPECT_TRUE(files.notes.empty());
  }
}

// What a killed write left: a file that ends inside the noted write is cut
// back to where it began; any other file is left as it is. The note goes.
TEST(OpenFiles, APartOfARecordAKillLeftIsCutBack) {
  struct Case {
    const char* what;
    const char* note;  // null: none kept
    size_t size;
    size_t after;
  };
  const Case cases[] = {
      {"torn at a page boundary", "4000 202", 4096, 4000},
      {"one byte written", "4000 202", 4001, 4000},
      {"torn over the end marks it wrote over", "3990 202", 4000, 3990},
      {"nothing written yet", "4000 202", 4000, 4000},
      {"written whole, the note left", "4000 202", 4202, 4202},
      {"more records since", "4000 202", 4606, 4606},
      {"emptied by the mailer since", "4000 202", 100, 100},
      {"no note", nullptr, 4096, 4096},
      {"a note of another kind", "4000", 4096, 4096},
      {"a note with a sign", "-1 202", 4096, 4096},
      {"a note with more in it", "4000 202 x", 4096, 4096},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    OpenFiles open;
    OpenFile& file = OpenForAppend(files, open, std::string(c.size, 'r'), 0);
    if (c.note != nullptr) files.notes[kPath] = c.note;
    auto size = static_cast<int64_t>(c.size);
    const Result<int64_t> cut = PutRightTornAppend(file, &size);
    ASSERT_TRUE(cut.Ok()) << c.what;
    EXPECT_EQ(cut.Value(), c.after == c.size ? -1 : static_cast<int64_t>(c.size)) << c.what;
    EXPECT_EQ(size, static_cast<int64_t>(c.after)) << c.what;
    EXPECT_EQ(files.files.at(kPath).size(), c.after) << c.what;
    EXPECT_TRUE(files.notes.empty()) << c.what;
    EXPECT_TRUE(CloseOpenFile(file).Ok()) << c.what;
  }
}

}  // namespace
