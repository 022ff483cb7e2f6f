#include "host/windows/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/drives.h"
#include "system/errors.h"
#include "system/lookup.h"

namespace host {
namespace {

// The failure numbers the Windows errors end in, for each kind of step, as
// the errno table gives them on POSIX.
TEST(WindowsErrorTable, EachErrorEndsInTheDosNumber) {
  struct Case {
    DWORD error;
    bool on_directory;
    FileOp op;
    int number;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, false, FileOp::kOpen, errors::kPathFileAccess},
      {ERROR_FILE_NOT_FOUND, true, FileOp::kOpen, errors::kPathNotFound},
      {ERROR_PATH_NOT_FOUND, false, FileOp::kOpen, errors::kPathNotFound},
      {ERROR_DIRECTORY, false, FileOp::kOpen, errors::kPathNotFound},
      {ERROR_ACCESS_DENIED, false, FileOp::kOpen, errors::kPathFileAccess},
      {ERROR_WRITE_PROTECT, false, FileOp::kOpen, errors::kPermissionDenied},
      {ERROR_SHARING_VIOLATION, false, FileOp::kOpen, errors::kPermissionDenied},
      {ERROR_LOCK_VIOLATION, false, FileOp::kOpen, errors::kPermissionDenied},
      {ERROR_NOT_SUPPORTED, false, FileOp::kOpen, errors::kAdvancedFeature},
      {ERROR_DISK_FULL, false, FileOp::kCreate, errors::kTooManyFiles},
      {ERROR_DISK_FULL, false, FileOp::kWrite, errors::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, false, FileOp::kWrite, errors::kDiskFull},
      {1295, false, FileOp::kWrite, errors::kDiskFull},  // disk quota exceeded
      {ERROR_FILE_TOO_LARGE, false, FileOp::kWrite, errors::kDiskFull},
      {ERROR_TOO_MANY_OPEN_FILES, false, FileOp::kOpen, errors::kPathFileAccess},
      {ERROR_NOT_ENOUGH_MEMORY, false, FileOp::kOpen, errors::kOutOfMemory},
      {ERROR_CRC, false, FileOp::kRead, errors::kDeviceIoError},
      {ERROR_GEN_FAILURE, false, FileOp::kRead, errors::kDeviceIoError},
      {ERROR_NOT_READY, false, FileOp::kOpen, errors::kDeviceUnavailable},
      {ERROR_INVALID_DRIVE, false, FileOp::kOpen, errors::kDeviceUnavailable},
      {ERROR_FILENAME_EXCED_RANGE, false, FileOp::kOpen, errors::kBadFileName},
      {ERROR_INVALID_NAME, false, FileOp::kOpen, errors::kBadFileName},
      {ERROR_INVALID_PARAMETER, false, FileOp::kOpen, errors::kPathFileAccess},
      {0, false, FileOp::kOpen, errors::kPathFileAccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberFor(ErrorFault(c.error, c.on_directory), c.op), c.number)
        << "error " << c.error;
  }
}

TEST(WindowsPaths, FinalPathsTakeTheFormPathsAreComparedIn) {
  EXPECT_EQ(HostFormOfFinalPath("\\\\?\\C:\\BBS\\Max"), "C:/BBS/Max");
  EXPECT_EQ(HostFormOfFinalPath("\\\\?\\c:\\"), "C:");
  EXPECT_EQ(HostFormOfFinalPath("\\\\?\\UNC\\server\\share\\x"), "//server/share/x");
  EXPECT_EQ(HostFormOfFinalPath("D:\\"), "D:");
}

TEST(WindowsPaths, NamesAreCodePage437BothWays) {
  const std::string name = "M\x81LLER\x94\xE1";  // ü, ö, ß
  EXPECT_EQ(WidePath(name), L"M\u00fcLLER\u00f6\u00df");
  EXPECT_EQ(NarrowPath(WidePath(name)), name);
}

TEST(WindowsDrives, TheSystemsDrivesAreKnownByTheirRoots) {
  EXPECT_EQ(NativeDriveFolder('C'), "C:/");
  EXPECT_EQ(NativeDriveFolder('@'), "");
  const DWORD drives = GetLogicalDrives();
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const bool present = (drives & (DWORD{1} << (drive - 'A'))) != 0;
    EXPECT_EQ(NativeDriveFolder(drive).empty(), !present) << drive;
  }
}

// A scratch folder in the temporary folder, removed afterwards.
class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("callink_windows_" + std::to_string(GetCurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    for (int handle : open_) Files().CloseHandle(handle);
    std::filesystem::remove_all(root_);
  }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  void MakeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }

  Opened Open(const std::string& name, Access access, Sharing sharing) {
    const Opened opened =
        Files().OpenHostFile(Path(name), access, FileKind::kPlain, false, sharing);
    if (opened.fault == Fault::kNone) open_.push_back(opened.handle);
    return opened;
  }

  std::filesystem::path root_;
  std::vector<int> open_;
};

// The info file's share mode shuts out every other writer and lets readers
// look on; the last-user file's shuts out no one.
TEST_F(WindowsFilesTest, TheShareModesShutOutWritersOnly) {
  MakeFile("INFO", "");
  MakeFile("LAST", "");
  ASSERT_EQ(Open("INFO", Access::kReadWrite, Sharing::kDenyWrite).fault, Fault::kNone);
  EXPECT_EQ(Open("INFO", Access::kReadWrite, Sharing::kDenyWrite).fault, Fault::kLocked);
  const Opened shut_out = Open("INFO", Access::kWriteOnly, Sharing::kDenyNone);
  EXPECT_EQ(shut_out.fault, Fault::kLocked);
  EXPECT_EQ(shut_out.os_error, static_cast<int>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Open("INFO", Access::kReadOnly, Sharing::kDenyNone).fault, Fault::kNone);

  ASSERT_EQ(Open("LAST", Access::kReadWrite, Sharing::kDenyNone).fault, Fault::kNone);
  EXPECT_EQ(Open("LAST", Access::kReadWrite, Sharing::kDenyNone).fault, Fault::kNone);
  EXPECT_EQ(Open("LAST", Access::kReadOnly, Sharing::kDenyNone).fault, Fault::kNone);
}

// The lock shuts out the next run's lock until the holder closes, and
// leaves the bytes readable to others meanwhile.
TEST_F(WindowsFilesTest, TheLockShutsOutTheNextLockNotTheReaders) {
  MakeFile("INFO", "earlier");
  const Opened holder = Open("INFO", Access::kReadWrite, Sharing::kDenyNone);
  ASSERT_EQ(holder.fault, Fault::kNone);
  ASSERT_EQ(Files().LockWholeFile(holder.handle).fault, Fault::kNone);
  const Opened next = Open("INFO", Access::kReadWrite, Sharing::kDenyNone);
  ASSERT_EQ(next.fault, Fault::kNone);
  EXPECT_EQ(Files().LockWholeFile(next.handle).fault, Fault::kLocked);
  std::string bytes;
  EXPECT_EQ(Files().ReadAt(next.handle, 0, 100, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "earlier");
  Files().CloseHandle(holder.handle);
  open_.erase(open_.begin());
  EXPECT_EQ(Files().LockWholeFile(next.handle).fault, Fault::kNone);
}

TEST_F(WindowsFilesTest, WritesReadsTruncatesAndTellsTheFileApart) {
  MakeFile("A", "");
  MakeFile("B", "");
  const Opened a = Open("A", Access::kReadWrite, Sharing::kDenyWrite);
  ASSERT_EQ(a.fault, Fault::kNone);
  ASSERT_EQ(Files().WriteAt(a.handle, 0, "record\x1a\x1a").fault, Fault::kNone);
  ASSERT_EQ(Files().WriteAt(a.handle, 6, "more").fault, Fault::kNone);
  std::string bytes;
  ASSERT_EQ(Files().ReadAt(a.handle, 0, 100, &bytes).fault, Fault::kNone);
  EXPECT_EQ(bytes, "recordmore");
  ASSERT_EQ(Files().Truncate(a.handle, 6).fault, Fault::kNone);
  FileStatus status;
  ASSERT_EQ(Files().StatusOf(a.handle, &status).fault, Fault::kNone);
  EXPECT_EQ(status.size, 6);
  // The lookup's description and the open handle's agree on which file it is.
  const EntryStatus entry = Files().PathStatus(Path("A"));
  EXPECT_EQ(entry.type, EntryType::kRegular);
  EXPECT_EQ(entry.device, status.device);
  EXPECT_EQ(entry.inode, status.inode);
  EXPECT_NE(Files().PathStatus(Path("B")).inode, status.inode);
}

TEST_F(WindowsFilesTest, MissingNamesAndFolders) {
  EXPECT_EQ(Files().LinkStatus(Path("NONE")).fault, Fault::kFileMissing);
  EXPECT_EQ(Open("NONE", Access::kReadWrite, Sharing::kDenyNone).fault, Fault::kFileMissing);
  EXPECT_EQ(Files().CreateHostFile(Path("NO\\FOLDER")).fault, Fault::kPathMissing);
  EXPECT_EQ(Files().CreateHostFile(Path("NEW")).fault, Fault::kNone);
  EXPECT_EQ(Files().CreateHostFile(Path("NEW")).fault, Fault::kNone);  // there already: left alone
  std::vector<std::string> names;
  EXPECT_EQ(Files().ListFolder(Path("NO"), &names).fault, Fault::kPathMissing);
  ASSERT_EQ(Files().ListFolder(root_.string(), &names).fault, Fault::kNone);
  EXPECT_EQ(names, std::vector<std::string>{"NEW"});
}

// A DOS path through a drive mapped to the scratch folder: the folder and
// the file found whatever their case, a missing one to be created as
// spelled; the current directory as DOS reports it.
TEST_F(WindowsFilesTest, ADosPathIsFoundThroughAMappedDrive) {
  std::filesystem::create_directories(root_ / "Max");
  MakeFile("Max/LastUs01.bbs", "x");
  const std::string mapping = "CALLINK_DRIVE_D=" + root_.string();
  const std::string_view environment[] = {mapping};
  const DriveMap drives = ReadDriveMap(environment);
  const Located found = LocateDosPath(drives, "D:\\MAX\\LASTUS01.BBS");
  ASSERT_EQ(found.fault, Fault::kNone);
  EXPECT_TRUE(found.exists);
  std::string canonical;
  ASSERT_TRUE(Files().CanonicalPath(found.host_path, &canonical));
  std::string expected;
  ASSERT_TRUE(Files().CanonicalPath(Path("Max\\LastUs01.bbs"), &expected));
  EXPECT_EQ(canonical, expected);
  const Located missing = LocateDosPath(drives, "D:\\MAX\\MCMAIL1.INH");
  EXPECT_EQ(missing.fault, Fault::kNone);
  EXPECT_FALSE(missing.exists);

  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(root_ / "Max");
  EXPECT_EQ(CurrentDrive(drives), 'D');
  std::string directory;
  EXPECT_TRUE(CurrentDirectory(drives, 'D', &directory));
  EXPECT_EQ(directory, "MAX");
  std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace host
