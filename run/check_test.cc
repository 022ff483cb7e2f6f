#include "run/check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "run/editions.h"
#include "system/errors.h"
#include "tests/fakes/fake_files.h"

namespace {

using host::Fault;

// Drive C is the fake's root: C:\BOARD is /board, where both files are.
constexpr std::string_view kEnvironment[] = {"CALLINK_DRIVE_C=/", "MAX=C:\\BOARD",
                                             "MCMAIL=C:\\BOARD"};
const Settings& BoardSettings() {
  static const Settings settings = ReadSettings(kEnvironment);
  return settings;
}
constexpr const char* kLastUser = "/board/LASTUS01.BBS";
constexpr const char* kInfo = "/board/MCMAIL1.INH";

// What the host refuses that a real board shows only by chance or as root
// cannot: each said on its file's line, with the status the run would end
// with, and never a file created or written.
TEST(CheckTask, SaysWhatTheHostWouldRefuseARun) {
  struct Case {
    const char* what;
    std::function<void(FakeFiles&)> set_up;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a write-protected info file",
       [](FakeFiles& files) {
         // The last-user open, the info file's, then the run's write-only probe.
         files.open_faults = {{}, {Fault::kWriteProtected, EROFS}, {Fault::kWriteProtected, EROFS}};
       },
       errors::kPermissionDenied, "info file: a run would fail opening the info file"},
      {"a disk that takes no locks",
       [](FakeFiles& files) {
         files.lock_fault = {Fault::kNoLocks, ENOLCK};
       },
       errors::kAdvancedFeature, "[error 73 at 035F]"},
      {"a lock another process holds",
       [](FakeFiles& files) {
         files.locked_times = 1;
         files.lock_holder = 4242;
       },
       errors::kPermissionDenied, ", lock held by process 4242\n"},
      {"an info file this user may not write",
       [](FakeFiles& files) {
         files.access_faults[kInfo] = {Fault::kWriteProtected, EROFS};
       },
       0, ", readable, not writable ("},
      {"a last-user file that cannot be read",
       [](FakeFiles& files) {
         files.read_fault = {Fault::kIo, EIO};
       },
       errors::kDeviceIoError, "last-user file: a run would fail reading the last-user file"},
      {"a missing info file in a folder this user may not write",
       [](FakeFiles& files) {
         files.files.erase(kInfo);
         files.access_faults["/board/"] = {Fault::kAccessDenied, EACCES};
       },
       errors::kPathFileAccess, "[error 75 at 0341]"},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.files[kLastUser] = std::string("ADA") + std::string(33, '\0') + "LONDON";
    files.files[kInfo] = "";
    c.set_up(files);
    const CheckAnswer answer =
        CheckTask(kBaseEdition, BoardSettings(), "01", ShownEncoding::kAscii);
    EXPECT_EQ(answer.status, c.status) << c.what << "\n" << answer.out;
    EXPECT_NE(answer.out.find(c.said), std::string::npos) << c.what << "\n" << answer.out;
    EXPECT_EQ(files.creates, 0) << c.what;
    EXPECT_TRUE(files.writes.empty()) << c.what;
  }
}

}  // namespace
