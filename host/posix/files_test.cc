#include "host/posix/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(RefusalFromErrno, MapsEachErrnoToItsFaultAndKeepsIt) {
  struct Case {
    int error;
    bool on_directory;
    Fault fault;
  };
  const Case cases[] = {
      {ENOENT, false, Fault::kFileMissing},
      {ENOENT, true, Fault::kPathMissing},
      {ENOTDIR, false, Fault::kPathMissing},
      {ELOOP, false, Fault::kPathMissing},
      {EACCES, false, Fault::kAccessDenied},
      {EPERM, true, Fault::kAccessDenied},
      {EROFS, false, Fault::kWriteProtected},
      {EAGAIN, false, Fault::kLocked},
      {ENOLCK, false, Fault::kNoLocks},
      {ENOSPC, false, Fault::kNoSpace},
      {EDQUOT, false, Fault::kNoSpace},
      {EFBIG, false, Fault::kTooLarge},
      {EMFILE, false, Fault::kNoHandles},
      {ENFILE, false, Fault::kNoHandles},
      {ENOMEM, false, Fault::kNoMemory},
      {EIO, false, Fault::kIo},
      {ENXIO, false, Fault::kNoDevice},
      {ENODEV, false, Fault::kNoDevice},
      {ENAMETOOLONG, false, Fault::kNameTooLong},
      {EISDIR, false, Fault::kOther},
      {EBADF, false, Fault::kOther},
      // Asked about a refusal, it never answers "no fault".
      {0, false, Fault::kOther},
  };
  for (const Case& c : cases) {
    const Refusal refusal = RefusalFromErrno(c.error, c.on_directory);
    EXPECT_EQ(refusal.fault, c.fault) << "errno " << c.error << " on_directory " << c.on_directory;
    EXPECT_EQ(refusal.os_error, c.error);
  }
}

using test_support::ScratchFolderTest;

// The seam's open, plain and not following links unless asked.
Opened Open(const std::string& path, Access access, FileKind kind = FileKind::kPlain,
            bool follow_link = false) {
  return Files().OpenHostFile(path, access, kind, follow_link, Sharing::kDenyNone);
}

TEST_F(ScratchFolderTest, AFifoWithNoPeerNeitherBlocksNorWaits) {
  ASSERT_EQ(mkfifo(Path("FIFO").c_str(), 0666), 0);
  // Nobody reads: the write end is refused at once.
  EXPECT_EQ(Open(Path("FIFO"), Access::kWriteOnly).fault, Fault::kNoDevice);
  // Nobody writes: the read end opens and gives the end at once.
  Opened reader = Open(Path("FIFO"), Access::kReadOnly, FileKind::kStream);
  ASSERT_EQ(reader.fault, Fault::kNone);
  std::string bytes = "x";
  EXPECT_EQ(Files().ReadSome(reader.handle, 10, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "");
  // A writer that says nothing: not ready, and a wait that times out.
  Opened writer = Open(Path("FIFO"), Access::kWriteOnly);
  ASSERT_EQ(writer.fault, Fault::kNone);
  EXPECT_EQ(Files().ReadSome(reader.handle, 10, &bytes).fault, Fault::kNotReady);
  EXPECT_FALSE(Files().WaitReadable(reader.handle, 10));
  EXPECT_EQ(Files().WriteAt(writer.handle, 0, "abc").fault,
            Fault::kOther);  // a FIFO has no positions
  EXPECT_EQ(write(writer.handle, "abc", 3), 3);
  EXPECT_TRUE(Files().WaitReadable(reader.handle, 1000));
  EXPECT_EQ(Files().ReadSome(reader.handle, 10, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "abc");
  Files().CloseHandle(writer.handle);
  Files().CloseHandle(reader.handle);
}

// A link put at the name after the lookup is not followed by the open, and
// a create never follows one.
TEST_F(ScratchFolderTest, TheOpenFollowsALinkOnlyWhenTheLookupAllowedIt) {
  MakeFile("FILE", "x");
  fs::create_symlink(Path("FILE"), Path("LINK"));
  EXPECT_EQ(Open(Path("LINK"), Access::kReadWrite, FileKind::kPlain, false).fault,
            Fault::kForeignLink);
  const Opened followed = Open(Path("LINK"), Access::kReadWrite, FileKind::kPlain, true);
  ASSERT_EQ(followed.fault, Fault::kNone);
  Files().CloseHandle(followed.handle);
  fs::create_symlink(Path("TARGET"), Path("DANGLING"));
  EXPECT_EQ(Files().CreateHostFile(Path("DANGLING")).fault, Fault::kNone);
  EXPECT_FALSE(fs::exists(Path("TARGET")));
}

TEST_F(ScratchFolderTest, CreateMakesAnEmptyFileAndNeverTruncates) {
  EXPECT_EQ(Open(Path("NEW"), Access::kReadWrite).fault, Fault::kFileMissing);
  EXPECT_EQ(Files().CreateHostFile(Path("NEW")).fault, Fault::kNone);
  EXPECT_TRUE(fs::is_regular_file(Path("NEW")));
  EXPECT_EQ(fs::file_size(Path("NEW")), 0U);

  MakeFile("OLD", "kept bytes");
  EXPECT_EQ(Files().CreateHostFile(Path("OLD")).fault, Fault::kNone);
  EXPECT_EQ(Contents("OLD"), "kept bytes");

  const Refusal no_folder = Files().CreateHostFile(Path("nodir/NEW"));
  EXPECT_EQ(no_folder.fault, Fault::kPathMissing);
  EXPECT_EQ(no_folder.os_error, ENOENT);
  EXPECT_EQ(Open(Path("nofile/X"), Access::kReadOnly).fault, Fault::kFileMissing);
}

TEST_F(ScratchFolderTest, ReadsAndWritesAtPositions) {
  MakeFile("F");
  Opened opened = Open(Path("F"), Access::kReadWrite);
  ASSERT_EQ(opened.fault, Fault::kNone);
  int handle = opened.handle;

  EXPECT_EQ(Files().WriteAt(handle, 0, "hello").fault, Fault::kNone);
  EXPECT_EQ(Files().WriteAt(handle, 9, std::string("\x1A\0z", 3)).fault, Fault::kNone);
  FileStatus status;
  EXPECT_EQ(Files().StatusOf(handle, &status).fault, Fault::kNone);
  EXPECT_EQ(status.size, 12);

  std::string bytes;
  EXPECT_EQ(Files().ReadAt(handle, 3, 100, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, std::string("lo\0\0\0\0\x1A\0z", 9));
  EXPECT_EQ(Files().ReadAt(handle, 50, 10, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "");

  EXPECT_EQ(Files().Truncate(handle, 4).fault, Fault::kNone);
  EXPECT_EQ(Files().StatusOf(handle, &status).fault, Fault::kNone);
  EXPECT_EQ(status.size, 4);

  // ReadSome moves the position on by what it delivered.
  EXPECT_EQ(Files().ReadSome(handle, 3, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "hel");
  EXPECT_EQ(Files().ReadSome(handle, 3, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "l");
  EXPECT_EQ(Files().ReadSome(handle, 3, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(Files().CloseHandle(handle).fault, Fault::kNone);
}

TEST_F(ScratchFolderTest, LockShutsOutEveryOtherOpenOfTheFile) {
  MakeFile("INFO");
  Opened first = Open(Path("INFO"), Access::kReadWrite);
  Opened second = Open(Path("INFO"), Access::kReadWrite);
  ASSERT_EQ(first.fault, Fault::kNone);
  ASSERT_EQ(second.fault, Fault::kNone);

  EXPECT_EQ(Files().LockWholeFile(first.handle).fault, Fault::kNone);
  EXPECT_EQ(Files().LockWholeFile(second.handle).fault, Fault::kLocked);
  // Readers are not shut out.
  Opened reader = Open(Path("INFO"), Access::kReadOnly);
  EXPECT_EQ(reader.fault, Fault::kNone);
  EXPECT_EQ(Files().CloseHandle(reader.handle).fault, Fault::kNone);

  EXPECT_EQ(Files().CloseHandle(first.handle).fault, Fault::kNone);
  EXPECT_EQ(Files().LockWholeFile(second.handle).fault, Fault::kNone);
  EXPECT_EQ(Files().CloseHandle(second.handle).fault, Fault::kNone);
}

TEST_F(ScratchFolderTest, FullDiskIsNoSpace) {
  Opened opened = Open("/dev/full", Access::kWriteOnly);
  if (opened.fault != Fault::kNone) GTEST_SKIP() << "no /dev/full here";
  const Refusal refusal = Files().WriteAt(opened.handle, 0, "x");
  EXPECT_EQ(refusal.fault, Fault::kNoSpace);
  EXPECT_EQ(refusal.os_error, ENOSPC);
  Files().CloseHandle(opened.handle);
}

// The limit applies to this child only; the first write stops short at it
// and the rest is refused.
[[noreturn]] void WriteBeyondSizeLimit(const std::string& path) {
  (void)signal(SIGXFSZ, SIG_IGN);
  rlimit limit = {8, 8};
  setrlimit(RLIMIT_FSIZE, &limit);
  Opened opened = Open(path, Access::kReadWrite);
  const Fault fault = Files().WriteAt(opened.handle, 0, "more than eight bytes").fault;
  std::exit(fault == Fault::kTooLarge ? 0 : 1);
}

TEST_F(ScratchFolderTest, WriteThatStopsAtTheSizeLimitIsTooLarge) {
  MakeFile("F");
  EXPECT_EXIT(WriteBeyondSizeLimit(Path("F")), ::testing::ExitedWithCode(0), "");
}

// Root is let through regardless, so the child becomes an ordinary user.
[[noreturn]] void OpenReadOnlyFileAsUser(const std::string& path) {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
    std::exit(2);
  }
  bool denied = Open(path, Access::kReadWrite).fault == Fault::kAccessDenied &&
                Open(path, Access::kWriteOnly).fault == Fault::kAccessDenied &&
                Open(path, Access::kReadOnly).fault == Fault::kNone;
  std::exit(denied ? 0 : 1);
}

TEST_F(ScratchFolderTest, ReadOnlyFileRefusesWriteAccess) {
  MakeFile("RO", "x");
  chmod(Path("RO").c_str(), 0444);
  chmod(root_.c_str(), 0755);
  EXPECT_EXIT(OpenReadOnlyFileAsUser(Path("RO")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host
