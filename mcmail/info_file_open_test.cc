#include <gtest/gtest.h>

#include <string>

#include "host/process.h"
#include "mcmail/info_file.h"
#include "run/editions.h"
#include "system/break_watch.h"
#include "system/dos_files.h"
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
  std::string stderr_line;  // the report's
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
    f.Finish(opened.Ended());  // the report the run would write
    opening.report = f.device.out;
    opening.stderr_line = f.run.report.stderr_lines;
  }
  return opening;
}

void CloseAll(ConsoleFixture& f) {
  while (OpenFile* file = FirstOpenFile(f.run.open_files)) EXPECT_TRUE(CloseOpenFile(*file).Ok());
}

// A file that opens only for writing cannot be searched for its end marks:
// the write-only probe tells that apart from a write-protected disk.
TEST(InfoFileOpen, ARefusedOpenIsProbedWriteOnly) {
  struct Case {
    const char* what;
    std::deque<host::Refusal> faults;  // the read-write open, then the probe
    std::string report_start;
  };
  const Case cases[] = {
      {"opens write-only", {{Fault::kAccessDenied}, {Fault::kNone}}, "\r\nPath/File access error"},
      {"write-protected",
       {{Fault::kAccessDenied}, {Fault::kWriteProtected}},
       "\r\nPermission denied"},
      {"refused both ways",
       {{Fault::kWriteProtected}, {Fault::kAccessDenied}},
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
    EXPECT_EQ(files.closes.size(), c.faults[1].fault == Fault::kNone ? 1U : 0U) << c.what;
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
    files.open_faults.assign(static_cast<size_t>(c.share_refused), host::Refusal{Fault::kLocked});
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

// The file is opened as the lookup found it, whatever its spelling, and
// nothing is opened before the lookup: a FIFO is refused unopened. The
// lookup after the lock looks at the names again.
TEST(InfoFileOpen, WhatTheLookupFoundIsOpened) {
  struct Case {
    const char* what;
    const char* path;
    host::FileKind kind;
    bool opened;
  };
  const Case cases[] = {
      {"kept as spelled", "/BOARD/MCMAIL1.INH", host::FileKind::kPlain, true},
      {"spelled otherwise", kPath, host::FileKind::kPlain, true},
      {"a FIFO", "/BOARD/MCMAIL1.INH", host::FileKind::kStream, false},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[c.path] = "old";
    files.kind = c.kind;
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file != nullptr, c.opened) << c.what << ": " << opening.report;
    EXPECT_EQ(files.missing_opens, 0) << c.what;
    EXPECT_EQ(files.opens.size(), c.opened ? 1U : 0U) << c.what;
    EXPECT_EQ(files.locks, c.opened ? 1 : 0) << c.what;
    if (opening.file) {
      EXPECT_EQ(opening.file->write_at, 3) << c.what;
    } else {
      EXPECT_TRUE(opening.report.starts_with("\r\nDevice unavailable")) << opening.report;
      EXPECT_TRUE(opening.report.ends_with(":0323\r\n")) << opening.report;
    }
    CloseAll(f);
  }
}

// The line on standard error gives the reason of the call that failed, and
// only that: never one an earlier call met on the way (a lock waited for,
// a refused open that a probe looked into).
TEST(InfoFileOpen, TheReasonIsTheFailingCallsOwn) {
  constexpr int kEarlier = 5;  // os errors, whatever the numbers mean on the host
  constexpr int kFailing = 13;
  const std::string failing = ": " + host::OsErrorText(kFailing);
  struct Case {
    const char* what;
    void (*arrange)(FakeFiles&);
    std::string line_end;
  };
  const Case cases[] = {
      {"a lock waited for, then a FIFO in the file's place: no reason",
       [](FakeFiles& files) {
         files.locked_times = 2;
         files.locked = {Fault::kLocked, kEarlier};
         files.swaps = 1;
         files.kind_after_swap = host::FileKind::kStream;
       },
       "by CALLINK_DRIVE_C) [error 68 at 0323]\n"},
      {"a lock waited for, then refused for want of locks",
       [](FakeFiles& files) {
         files.locked_times = 2;
         files.locked = {Fault::kLocked, kEarlier};
         files.lock_fault = {Fault::kNoLocks, kFailing};
       },
       failing + " [error 73 at 035F]\n"},
      {"a lock held past the wait: how long, not the lock's errno",
       [](FakeFiles& files) {
         files.locked_times = kLockWaitMs;
         files.locked = {Fault::kLocked, kEarlier};
       },
       ": another process held its lock for 10.0 s; gave up, the record of task 01 was not "
       "written [error 70 at 035F]\n"},
      {"an open refused, and the write-only probe opens: the open's",
       [](FakeFiles& files) {
         files.open_faults = {{Fault::kAccessDenied, kFailing}, {}};
       },
       failing + " [error 75 at 0323]\n"},
      {"an open refused, and the probe refused too: the probe's",
       [](FakeFiles& files) {
         files.open_faults = {{Fault::kAccessDenied, kEarlier}, {Fault::kWriteProtected, kFailing}};
       },
       failing + " [error 70 at 0323]\n"},
      {"the create refused",
       [](FakeFiles& files) {
         files.files.erase(kPath);
         files.create_fault = {Fault::kNoSpace, kFailing};
       },
       failing + " [error 67 at 0341]\n"},
      {"the end-mark search refused",
       [](FakeFiles& files) {
         files.read_fault = {Fault::kIo, kFailing};
       },
       failing + " [error 57 at 037D]\n"},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[kPath] = "old";
    c.arrange(files);
    ConsoleFixture f(kBaseEdition, /*redirected=*/true, /*input_redirected=*/true);
    const Opening opening = Open(f);
    EXPECT_EQ(opening.file, nullptr) << c.what;
    EXPECT_TRUE(opening.stderr_line.starts_with("callink: ")) << c.what;
    EXPECT_TRUE(opening.stderr_line.ends_with(c.line_end)) << c.what << ": " << opening.stderr_line;
    EXPECT_EQ(opening.stderr_line.find(host::OsErrorText(kEarlier)), std::string::npos)
        << c.what << ": " << opening.stderr_line;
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
