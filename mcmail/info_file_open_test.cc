#include <gtest/gtest.h>

#include <string>

#include "mcmail/info_file.h"
#include "run/editions.h"
#include "system/break_watch.h"
#include "tests/fakes/fake_device.h"
#include "tests/fakes/fake_files.h"

namespace {

using host::Access;
using host::Fault;

// Drive C is mapped to the fake's root, on every host: the lookup finds
// /board as C:\BOARD.
constexpr std::string_view kEnvironment[] = {"CALLINK_DRIVE_C=/", "MCMAIL=C:\\BOARD"};
// Kept for the whole test: a board file points into the settings it was found with.
const Settings& BoardSettings() {
  static const Settings settings = ReadSettings(kEnvironment);
  return settings;
}
constexpr const char* kPath = "/board/MCMAIL1.INH";

struct Opening {
  OpenFile* file = nullptr;  // null when the run ended
  std::string report;
};

// Opens the info file of task 01 with the fake in place; a failure's report
// is what standard output got.
Opening Open(ConsoleFixture& f) {
  f.run.settings = BoardSettings();
  f.run.task = "01";
  Opening opening;
  const Result<OpenFile*> opened = OpenInfoFile(f.run);
  if (opened.Ok()) {
    opening.file = opened.Value();
  } else {
    f.Finish(opened.Error());  // the report the run would write
    opening.report = f.device.out;
  }
  return opening;
}

void CloseAll(ConsoleFixture& f) {
  while (OpenFile* file = FirstOpenFile(f.run.open_files)) CloseOpenFile(*file);
}

// A file that opens only for writing cannot be searched for its end marks:
// the write-only probe tells that apart from a write-protected disk.
TEST(InfoFileOpen, ARefusedOpenIsProbedWriteOnly) {
  struct Case {
    const char* what;
    std::deque<Fault> faults;  // the read-write open, then the probe
    std::string report_start;
  };
  const Case cases[] = {
      {"opens write-only", {Fault::kAccessDenied, Fault::kNone}, "\r\nPath/File access error"},
      {"write-protected", {Fault::kAccessDenied, Fault::kWriteProtected}, "\r\nPermission denied"},
      {"refused both ways",
       {Fault::kWriteProtected, Fault::kAccessDenied},
       "\r\nPath/File access error"},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[kPath] = "";
    files.open_faults = c.faults;
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file, nullptr) << c.what;
    EXPECT_TRUE(opening.report.starts_with(c.report_start)) << c.what << ": " << opening.report;
    EXPECT_TRUE(opening.report.ends_with(":0323\r\n")) << c.what << ": " << opening.report;
    EXPECT_EQ(files.opens, (std::vector<Access>{Access::kReadWrite, Access::kWriteOnly})) << c.what;
    // The probe's handle is closed again when it opened.
    EXPECT_EQ(files.closes.size(), c.faults[1] == Fault::kNone ? 1U : 0U) << c.what;
  }
}

// Another run holds the lock: this one sleeps between tries, up to the wait,
// and gives up with "Permission denied" only when it is held past it.
TEST(InfoFileOpen, ALockHeldByAnotherRunIsWaitedFor) {
  struct Case {
    int locked_times;
    bool opened;
    int slept_ms;
  };
  const int tries = kLockWaitMs / kLockRetryMs;
  for (const Case c : {Case{0, true, 0}, Case{3, true, 3 * kLockRetryMs},
                       Case{tries, true, kLockWaitMs}, Case{tries + 1, false, kLockWaitMs}}) {
    FakeFiles files;
    files.files[kPath] = "old";
    files.locked_times = c.locked_times;
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file != nullptr, c.opened) << c.locked_times;
    EXPECT_EQ(files.slept_ms, c.slept_ms) << c.locked_times;
    if (opening.file) {
      EXPECT_EQ(opening.file->write_at, 3) << c.locked_times;
    }
    if (!c.opened) {
      EXPECT_TRUE(opening.report.starts_with("\r\nPermission denied")) << opening.report;
      EXPECT_TRUE(opening.report.ends_with(":035F\r\n")) << opening.report;
    }
    CloseAll(f);
  }
}

// Where the host has share modes, another run holding the file refuses the
// open itself (kLocked): that is waited for as a held lock is, and both
// waits together keep within the one wait. Every open asks to deny writes.
TEST(InfoFileOpen, AnOpenRefusedByAnotherRunsShareModeIsWaitedFor) {
  struct Case {
    int share_refused;
    int locked_times;
    bool opened;
    int slept_ms;
  };
  const int tries = kLockWaitMs / kLockRetryMs;
  const int half = tries / 2;
  for (const Case c :
       {Case{3, 0, true, 3 * kLockRetryMs}, Case{2, 2, true, 4 * kLockRetryMs},
        Case{half, tries - half, true, kLockWaitMs}, Case{tries + 1, 0, false, kLockWaitMs},
        Case{half, tries - half + 1, false, kLockWaitMs}}) {
    const std::string what =
        std::to_string(c.share_refused) + " refused opens, " + std::to_string(c.locked_times);
    FakeFiles files;
    files.files[kPath] = "old";
    files.open_faults.assign(static_cast<size_t>(c.share_refused), Fault::kLocked);
    files.locked_times = c.locked_times;
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file != nullptr, c.opened) << what;
    EXPECT_EQ(files.slept_ms, c.slept_ms) << what;
    for (const host::Sharing sharing : files.sharings)
      EXPECT_EQ(sharing, host::Sharing::kDenyWrite) << what;
    if (!c.opened) {
      EXPECT_TRUE(opening.report.starts_with("\r\nPermission denied")) << opening.report;
      EXPECT_TRUE(opening.report.ends_with(":035F\r\n")) << opening.report;
    }
    CloseAll(f);
  }
}

// Once locked, the name must still lead to the locked file; when it was
// taken away or replaced meanwhile, the run opens and locks what is there
// now, within the same wait.
TEST(InfoFileOpen, AFileSwappedWhileTheRunWaitedIsOpenedAgain) {
  FakeFiles files;
  files.files[kPath] = "new\x1A";
  files.swaps = 2;
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  const Opening opening = Open(f);
  ASSERT_NE(opening.file, nullptr) << opening.report;
  EXPECT_EQ(files.opens.size(), 3U);
  EXPECT_EQ(files.locks, 3);
  EXPECT_EQ(files.closes.size(), 2U);  // the two files that were no longer named
  EXPECT_EQ(opening.file->write_at, 3);
  CloseAll(f);
}

// What took the file's place is opened by the rules of the first open: a
// stream there is refused as it would have been at the start.
TEST(InfoFileOpen, WhatTookTheFilesPlaceIsRefusedAsAtTheStart) {
  FakeFiles files;
  files.files[kPath] = "";
  files.swaps = 1;
  files.kind_after_swap = host::FileKind::kStream;
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  const Opening opening = Open(f);
  EXPECT_EQ(opening.file, nullptr);
  EXPECT_TRUE(opening.report.starts_with("\r\nDevice unavailable")) << opening.report;
  EXPECT_TRUE(opening.report.ends_with(":0323\r\n")) << opening.report;
  EXPECT_EQ(files.opens.size(), 1U);
  EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr);
}

// The first open is by the name as spelled, before any lookup: where the
// board keeps that spelling it meets the file, and only the lookup after
// the lock looks at the names; where it does not, it meets nothing, and the
// run opens what the lookup finds. A FIFO met by that first open is told for
// what it is by the lookup after the lock, and refused as at the start.
TEST(InfoFileOpen, TheFirstOpenIsByTheNameAsSpelled) {
  struct Case {
    const char* what;
    const char* path;
    host::FileKind kind;
    int missing_opens;
    int link_statuses;  // -1: not counted
    bool opened;
  };
  const Case cases[] = {
      {"kept as spelled", "/BOARD/MCMAIL1.INH", host::FileKind::kPlain, 0, 2, true},
      {"spelled otherwise", kPath, host::FileKind::kPlain, 1, -1, true},
      {"a FIFO as spelled", "/BOARD/MCMAIL1.INH", host::FileKind::kStream, 0, 2, false},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[c.path] = "old";
    files.kind = c.kind;
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file != nullptr, c.opened) << c.what << ": " << opening.report;
    EXPECT_EQ(files.missing_opens, c.missing_opens) << c.what;
    EXPECT_EQ(files.opens, (std::vector<Access>{Access::kReadWrite})) << c.what;
    EXPECT_EQ(files.locks, 1) << c.what;
    if (c.link_statuses >= 0) {
      EXPECT_EQ(files.link_statuses, c.link_statuses) << c.what;
    }
    if (opening.file) {
      EXPECT_EQ(opening.file->write_at, 3) << c.what;
    }
    if (!c.opened) {
      EXPECT_TRUE(opening.report.starts_with("\r\nDevice unavailable")) << opening.report;
      EXPECT_TRUE(opening.report.ends_with(":0323\r\n")) << opening.report;
      EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr) << c.what;
    }
    CloseAll(f);
  }
}

TEST(InfoFileOpen, AFileSwappedOnAndOnEndsWhenTheWaitIsOver) {
  FakeFiles files;
  files.files[kPath] = "";
  files.swaps = kLockWaitMs;  // more than any wait takes
  ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
  const Opening opening = Open(f);
  EXPECT_EQ(opening.file, nullptr);
  EXPECT_TRUE(opening.report.starts_with("\r\nPermission denied")) << opening.report;
  EXPECT_TRUE(opening.report.ends_with(":035F\r\n")) << opening.report;
  EXPECT_EQ(FirstOpenFile(f.run.open_files), nullptr);
}

}  // namespace
