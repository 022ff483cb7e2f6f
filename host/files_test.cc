/*
 * Exercises the host file operations against real files, links and FIFOs rather than a fake. The
 * fixture gives each test a fresh scratch directory mapped as drive D through a made-up
 * environment, which the tests hand to the lookups; the located path, kind and identity are then
 * compared with what was put on disk, and handles are opened, read, written and locked directly.
 * Expected values are mostly case tables walked by one loop. The working directory belongs to the
 * whole process, so the fixture saves and restores it. Checks that must give up root or lower a
 * resource limit run in a child process, which answers through its exit code.
 */
#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(FaultFromErrno, MapsEachErrnoToItsFault) {
  struct Case {
    int error;
    bool on_directory;
    Fault fault;
  };
  // ENOENT is the one error whose answer depends on on_directory, so it appears with both values.
  // EISDIR and EBADF have no case of their own in FaultKind and show where its default leads.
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
    EXPECT_EQ(FaultFromErrno(c.error, c.on_directory), c.fault)
        << "errno " << c.error << " on_directory " << c.on_directory;
  }
}

// A scratch directory, mapped as drive D.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/callink_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // getcwd reports paths with symbolic links resolved. Were /tmp itself a link, an unresolved
    // root_ would not match the directories that CurrentDirectory derives from it.
    root_ = fs::canonical(pattern).string();
    saved_cwd_ = fs::current_path();
    Map('D', root_);
  }

  void TearDown() override {
    // Leaves the scratch directory before deleting it; otherwise the next test would start in a
    // directory that no longer exists, where asking for the current path fails.
    fs::current_path(saved_cwd_);
    fs::remove_all(root_);
  }

  // Adds an entry such as "CALLINK_DRIVE_D=/tmp/x". A letter mapped before gets a second entry,
  // not a replacement, so tests that give D or C a new directory call Unmap first.
  void Map(char drive, const std::string& directory) {
    mappings_.push_back(std::string("CALLINK_DRIVE_") + drive + "=" + directory);
    // All views are taken afresh because push_back may move the strings, and a short string
    // carries its characters along, leaving older views dangling.
    environment_.assign(mappings_.begin(), mappings_.end());
  }

  // Both vectors go together, since the views point into the strings. With an empty environment
  // drive C still stands for "/", and no other letter is known.
  void Unmap() {
    mappings_.clear();
    environment_.clear();
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // An existing file is overwritten. The temporary stream closes at the end of the statement, so
  // the bytes are in the file when this returns.
  void MakeFile(const std::string& relative, const std::string& bytes = "") {
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
  fs::path saved_cwd_;
  // Owns the text that environment_ points into; changing it without rebuilding environment_
  // leaves stale views.
  std::vector<std::string> mappings_;
  std::vector<std::string_view> environment_;
};

// "/tmp/x/bbs" as DOS reports a current directory: "TMP\X\BBS".
std::string AsDosDirectory(const std::string& host_path) {
  // Dropping the first '/' makes the root come out as "". The conversion is written out here so
  // that expected values do not come from DosDirectory, the code being tested.
  std::string directory = host_path.substr(1);
  for (char& byte : directory) {
    if (byte == '/') byte = '\\';
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return directory;
}

TEST_F(HostFilesTest, DefaultDriveIsCHoldingTheWholeHost) {
  fs::create_directories(Path("bbs/max"));
  fs::current_path(Path("bbs/max"));
  // Drops the D mapping from SetUp, so that only the built-in C remains and the question about D
  // below must be refused.
  Unmap();
  EXPECT_EQ(CurrentDrive(environment_), 'C');
  std::string directory;
  ASSERT_TRUE(CurrentDirectory(environment_, 'C', &directory));
  EXPECT_EQ(directory, AsDosDirectory(Path("bbs/max")));
  EXPECT_FALSE(CurrentDirectory(environment_, 'D', &directory));
}

TEST_F(HostFilesTest, CurrentDriveIsTheLongestMappingHoldingTheCwd) {
  fs::create_directories(Path("bbs/max/deep"));
  fs::create_directories(Path("bb"));
  fs::create_directory_symlink(Path("bbs"), Path("link"));
  struct Case {
    std::vector<std::pair<char, std::string>> mappings;
    std::string cwd;
    char drive;
    std::string directory;
  };
  // In the second row both mappings hold the cwd, and "/bbs" makes E's path four bytes longer than
  // D's once the trailing '/' is resolved away, so E wins with "max/deep" below it. The third row
  // swaps the letters, which shows that length decides and not the order in which letters are
  // tried.
  const Case cases[] = {
      {{{'D', root_}}, "bbs/max", 'D', "BBS\\MAX"},
      {{{'D', root_ + "/"}, {'E', Path("bbs")}}, "bbs/max/deep", 'E', "MAX\\DEEP"},
      {{{'D', Path("bbs")}, {'E', root_}}, "bbs/max", 'D', "MAX"},
      {{{'D', root_}, {'E', Path("bbs")}}, "", 'D', ""},
      // A mapping through a symbolic link still holds the cwd.
      {{{'D', root_}, {'E', Path("link")}}, "bbs", 'E', ""},
      // "bb" is a name of its own, not a prefix of "bbs".
      {{{'E', Path("bb")}}, "bbs", 'C', AsDosDirectory(Path("bbs"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd);
    Unmap();
    for (const auto& [drive, directory] : c.mappings) Map(drive, directory);
    fs::current_path(Path(c.cwd));
    EXPECT_EQ(CurrentDrive(environment_), c.drive);
    // A value no row expects, so that a call which returns true without writing the result is
    // caught even where the answer is "".
    std::string directory = "junk";
    ASSERT_TRUE(CurrentDirectory(environment_, c.drive, &directory));
    EXPECT_EQ(directory, c.directory);
    // Every other mapped drive stands in its root.
    directory = "junk";
    // C is known even without an entry, so it serves as the other drive. Only the last row has C
    // as current, and there E is the mapped one.
    char other = c.drive == 'C' ? 'E' : 'C';
    ASSERT_TRUE(CurrentDirectory(environment_, other, &directory));
    EXPECT_EQ(directory, "");
    EXPECT_FALSE(CurrentDirectory(environment_, 'F', &directory));
  }
}

TEST_F(HostFilesTest, CwdOutsideEveryMappingHasNoCurrentDirectory) {
  fs::create_directories(Path("elsewhere"));
  fs::create_directories(Path("drive_c"));
  Unmap();
  // Replaces the default "/" for C, which would hold any working directory. With no mapping around
  // the cwd, CurrentDrive falls back to 'C', but CurrentDirectory must refuse rather than report
  // C's root.
  Map('C', Path("drive_c"));
  fs::current_path(Path("elsewhere"));
  EXPECT_EQ(CurrentDrive(environment_), 'C');
  std::string directory;
  EXPECT_FALSE(CurrentDirectory(environment_, 'C', &directory));
}

TEST_F(HostFilesTest, NamesMatchExactlyElseFirstInByteOrderIgnoringCase) {
  // Several spellings, made in both orders, so that neither the host's
  // listing order nor the order of creation can pick the winner.
  std::vector<std::string> names = {"lastus01.bbs", "LastUs01.Bbs", "LaStUs01.bBs", "lASTUS01.BBS"};
  // The list is reversed at the start of each pass, so the files are created once in each order.
  // The four spellings are separate files only on a case-sensitive file system.
  for (int pass = 0; pass < 2; ++pass) {
    std::reverse(names.begin(), names.end());
    fs::remove_all(Path("max"));
    fs::create_directories(Path("max"));
    for (const std::string& name : names) MakeFile("max/" + name);
    Located located = LocateDosPath(environment_, "D:\\MAX\\LASTUS01.BBS");
    EXPECT_EQ(located.fault, Fault::kNone);
    EXPECT_TRUE(located.exists);
    // Upper case sorts before lower case in ASCII. "lASTUS01" loses at its first letter, and
    // "LaSt" beats "Last" at the third, where 'S' comes before 's'.
    EXPECT_EQ(located.host_path, Path("max/LaStUs01.bBs"));

    // Once the exact spelling exists, FindEntry's first lstat finds it and the directory is not
    // listed at all.
    MakeFile("max/LASTUS01.BBS");
    located = LocateDosPath(environment_, "D:\\MAX\\LASTUS01.BBS");
    EXPECT_EQ(located.host_path, Path("max/LASTUS01.BBS"));
  }
}

TEST_F(HostFilesTest, LocatesThroughEverySpellingOfTheSeparators) {
  fs::create_directories(Path("Max"));
  MakeFile("Max/file.x");
  for (std::string_view dos_path :
       {"D:\\MAX\\FILE.X", "D:/MAX/FILE.X", "D:\\MAX\\\\FILE.X", "D:\\\\MAX/FILE.X"}) {
    Located located = LocateDosPath(environment_, dos_path);
    EXPECT_EQ(located.fault, Fault::kNone) << dos_path;
    EXPECT_TRUE(located.exists) << dos_path;
    // Empty components between doubled separators are dropped, and the result carries the spelling
    // on disk, not the one asked for.
    EXPECT_EQ(located.host_path, Path("Max/file.x")) << dos_path;
  }
}

TEST_F(HostFilesTest, TellsPlainFilesFromStreams) {
  fs::create_directories(Path("max"));
  MakeFile("max/PLAIN");
  ASSERT_EQ(mkfifo(Path("max/FIFO").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(Path("max/fifo2").c_str(), 0666), 0);
  fs::create_symlink(Path("max/FIFO"), Path("max/LINK"));
  struct Case {
    std::string_view dos_path;
    FileKind kind;
  };
  // FIFO2 is found only by the scan that ignores case, and LINK takes the kind of the FIFO it
  // leads to. A missing name and a directory both count as plain.
  const Case cases[] = {
      {"D:\\MAX\\PLAIN", FileKind::kPlain}, {"D:\\MAX\\MISSING", FileKind::kPlain},
      {"D:\\MAX\\FIFO", FileKind::kStream}, {"D:\\MAX\\FIFO2", FileKind::kStream},
      {"D:\\MAX\\LINK", FileKind::kStream}, {"D:\\MAX", FileKind::kPlain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocateDosPath(environment_, c.dos_path).kind, c.kind) << c.dos_path;
  // Device names are recognised before any drive is looked up, so an empty environment will do.
  EXPECT_EQ(LocateDosPath({}, "CONS:").kind, FileKind::kDevice);
}

TEST_F(HostFilesTest, AFifoWithNoPeerNeitherBlocksNorWaits) {
  // A non-blocking open for writing on a FIFO without a reader fails with ENXIO, which FaultKind
  // turns into kNoDevice. The first open leaves the kind at its default, kPlain, and must not
  // block either.
  ASSERT_EQ(mkfifo(Path("FIFO").c_str(), 0666), 0);
  // Nobody reads: the write end is refused at once.
  EXPECT_EQ(OpenHostFile(Path("FIFO"), Access::kWriteOnly).fault, Fault::kNoDevice);
  // Nobody writes: the read end opens and gives the end at once.
  Opened reader = OpenHostFile(Path("FIFO"), Access::kReadOnly, FileKind::kStream);
  ASSERT_EQ(reader.fault, Fault::kNone);
  std::string bytes = "x";
  EXPECT_EQ(ReadSome(reader.handle, 10, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, "");
  // A writer that says nothing: not ready, and a wait that times out.
  Opened writer = OpenHostFile(Path("FIFO"), Access::kWriteOnly);
  ASSERT_EQ(writer.fault, Fault::kNone);
  // With no writer, read returns 0, the end of the stream; with a silent writer it fails with
  // EAGAIN, which ReadSome reports as kNotReady. Callers can thus tell "finished" from "nothing
  // yet".
  EXPECT_EQ(ReadSome(reader.handle, 10, &bytes), Fault::kNotReady);
  EXPECT_FALSE(WaitReadable(reader.handle, 10));
  // pwrite on a FIFO fails with ESPIPE, which falls to FaultKind's default. The bytes for the next
  // read therefore go through plain write.
  EXPECT_EQ(WriteAt(writer.handle, 0, "abc"), Fault::kOther);  // a FIFO has no positions
  EXPECT_EQ(write(writer.handle, "abc", 3), 3);
  EXPECT_TRUE(WaitReadable(reader.handle, 1000));
  EXPECT_EQ(ReadSome(reader.handle, 10, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, "abc");
  CloseHandle(writer.handle);
  CloseHandle(reader.handle);
}

// The lookup tells which file it found, so that an open file can be told
// from one put in its place later.
TEST_F(HostFilesTest, ALookupFindsTheOpenFileUntilItIsReplacedOrRemoved) {
  MakeFile("INFO");
  Opened opened = OpenHostFile(Path("INFO"), Access::kReadWrite);
  ASSERT_EQ(opened.fault, Fault::kNone);
  FileStatus status;
  ASSERT_EQ(StatusOf(opened.handle, &status), Fault::kNone);
  // Device and inode are compared together, as an inode number is unique only within its device.
  auto finds_it = [&] {
    const Located located = LocateDosPath(environment_, "D:\\INFO");
    return located.exists && located.device == status.device && located.inode == status.inode;
  };
  EXPECT_TRUE(finds_it());
  // FRESH is made while INFO still exists, so the two must have different inodes. The open handle
  // keeps the replaced file's inode in use, so its number cannot be given out again during the
  // test.
  MakeFile("FRESH");
  fs::rename(Path("FRESH"), Path("INFO"));
  EXPECT_FALSE(finds_it());
  fs::remove(Path("INFO"));
  EXPECT_FALSE(finds_it());
  CloseHandle(opened.handle);
}

TEST_F(HostFilesTest, MissingFileGivesWhereToCreateItAsSpelled) {
  fs::create_directories(Path("mcmail"));
  Located located = LocateDosPath(environment_, "D:\\MCMAIL\\MCMAIL1.INH");
  EXPECT_EQ(located.fault, Fault::kNone);
  EXPECT_FALSE(located.exists);
  // The folder keeps its spelling on disk, while the missing last component keeps that of the DOS
  // path.
  EXPECT_EQ(located.host_path, Path("mcmail/MCMAIL1.INH"));
}

TEST_F(HostFilesTest, RefusesPathsItCannotFollow) {
  fs::create_directories(Path("max"));
  MakeFile("max/file");
  struct Case {
    std::string_view dos_path;
    Fault fault;
  };
  // The first two rows fail at a component that is not the last: NODIR is not there, and FILE is
  // there but is no directory. The others end before any directory is searched, because no drive
  // directory is known.
  const Case cases[] = {
      {"D:\\NODIR\\FILE", Fault::kPathMissing},
      {"D:\\MAX\\FILE\\X", Fault::kPathMissing},  // a file as a directory
      {"E:\\MAX\\FILE", Fault::kNoDevice},        // drive not mapped
      {"1:\\X", Fault::kNoDevice},
      {"MAX\\FILE", Fault::kNoDevice},  // no drive at all
      {"PIPE:", Fault::kNoDevice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocateDosPath(environment_, c.dos_path).fault, c.fault) << c.dos_path;
  }
  Unmap();
  // The mapping is accepted without checking that its directory exists. The failure shows up when
  // X is looked up: listing the directory gives ENOENT, which on a directory means kPathMissing.
  Map('D', Path("gone"));
  EXPECT_EQ(LocateDosPath(environment_, "D:\\X").fault, Fault::kPathMissing);
}

TEST_F(HostFilesTest, DriveCDefaultsToTheHostRoot) {
  fs::create_directories(Path("max"));
  // Gives a path like "C:\TMP\CALLINK_FILES_AB12CD\MAX\NEW", so each folder down from the host
  // root has to be matched ignoring case.
  std::string dos_path = "C:\\" + AsDosDirectory(Path("max")) + "\\NEW";
  Located located = LocateDosPath(environment_, dos_path);
  EXPECT_EQ(located.fault, Fault::kNone);
  EXPECT_FALSE(located.exists);
  EXPECT_EQ(located.host_path, Path("max/NEW"));
}

TEST(LocateDosPath, DevicesMapToTheirNodesWhenPresent) {
  struct Case {
    std::string_view dos_path;
    std::string host_path;
  };
  // Case does not matter in a device name, nor does text after the colon, as "scrn:x" and "Lpt3:"
  // show.
  const Case cases[] = {
      {"CONS:", "/dev/tty"},   {"scrn:x", "/dev/tty"},  {"KYBD:", "/dev/tty"},
      {"COM1:", "/dev/ttyS0"}, {"COM2:", "/dev/ttyS1"}, {"LPT1:", "/dev/lp0"},
      {"LPT2:", "/dev/lp1"},   {"Lpt3:", "/dev/lp2"},
  };
  for (const Case& c : cases) {
    Located located = LocateDosPath({}, c.dos_path);
    // Which nodes exist depends on the machine, so each row checks whichever outcome applies
    // there.
    if (access(c.host_path.c_str(), F_OK) == 0) {
      EXPECT_EQ(located.fault, Fault::kNone) << c.dos_path;
      EXPECT_TRUE(located.exists) << c.dos_path;
      EXPECT_EQ(located.host_path, c.host_path) << c.dos_path;
    } else {
      // Never a path to create: that would put a plain file in /dev.
      EXPECT_EQ(located.fault, Fault::kNoDevice) << c.dos_path;
      EXPECT_FALSE(located.exists) << c.dos_path;
    }
  }
}

// Needs only to differ from root. No such account has to exist, because lchown and setuid take
// plain numbers.
constexpr uid_t kOtherUser = 65534;

// Creates the link, then gives it to the owner, whose number also serves as the group. lchown
// changes the link itself; chown would follow it and change the target, leaving the owner that
// MayFollow looks at as it was.
void MakeLink(const std::string& target, const std::string& link, uid_t owner) {
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
}

// A link below the drive's folder is followed only when the run's own user
// or root made it; the drive's folder itself is taken as given.
TEST_F(HostFilesTest, FollowsOnlyLinksOfTheRunsUserOrRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
  fs::create_directories(Path("real"));
  MakeFile("real/FILE", "x");
  struct Case {
    const char* link;
    const char* target;
    std::string_view dos_path;
    uid_t owner;
    Fault fault;
  };
  // "foreign.case" is reached only through the scan that ignores case, so the owner check is
  // tested on that path too. DANGLING shows that a foreign link is refused for its owner before
  // its target is looked at.
  const Case cases[] = {
      {"OWN", "real/FILE", "D:\\OWN", 0, Fault::kNone},
      {"FOREIGN", "real/FILE", "D:\\FOREIGN", kOtherUser, Fault::kForeignLink},
      {"OWNDIR", "real", "D:\\OWNDIR\\FILE", 0, Fault::kNone},
      {"FOREIGNDIR", "real", "D:\\FOREIGNDIR\\FILE", kOtherUser, Fault::kForeignLink},
      {"foreign.case", "real/FILE", "D:\\FOREIGN.CASE", kOtherUser, Fault::kForeignLink},
      {"DANGLING", "real/NEW", "D:\\DANGLING", kOtherUser, Fault::kForeignLink},
  };
  struct stat target;
  ASSERT_EQ(stat(Path("real/FILE").c_str(), &target), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    MakeLink(Path(c.target), Path(c.link), c.owner);
    const Located located = LocateDosPath(environment_, c.dos_path);
    EXPECT_EQ(located.fault, c.fault);
    // A refused lookup describes the folder where it stopped, so there is no file identity to
    // compare.
    if (c.fault != Fault::kNone) continue;
    EXPECT_TRUE(located.exists);
    EXPECT_EQ(located.inode, target.st_ino);
    EXPECT_EQ(located.device, target.st_dev);
    // follow_link speaks of the last component only. "OWNDIR\FILE" passes through a link but ends
    // at an ordinary file, so it stays false and a later open still refuses a link at that name.
    EXPECT_EQ(located.follow_link, std::string_view(c.link) == "OWN");
  }
  // The same foreign link is accepted as a drive's folder, because the owner check covers
  // components below the mapping and not the mapping itself.
  Map('E', Path("FOREIGNDIR"));
  EXPECT_EQ(LocateDosPath(environment_, "E:\\FILE").fault, Fault::kNone);
}

// The same, for a run that is not root: its own links and root's are
// followed, another user's are not.
[[noreturn]] void LocateLinksAs(uid_t user, const std::vector<std::string_view>& environment) {
  // The group goes first, since a process that has given up root may no longer change it. Exit
  // code 2 keeps a failed switch apart from a wrong lookup, which gives 1.
  if (setgid(user) != 0 || setuid(user) != 0) std::exit(2);
  const bool right = LocateDosPath(environment, "D:\\MINE").fault == Fault::kNone &&
                     LocateDosPath(environment, "D:\\ROOTS").fault == Fault::kNone &&
                     LocateDosPath(environment, "D:\\OTHERS").fault == Fault::kForeignLink;
  std::exit(right ? 0 : 1);
}

TEST_F(HostFilesTest, ARunThatIsNotRootFollowsItsOwnLinksAndRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
  // mkdtemp makes the directory with mode 0700. Without search permission for others, the child's
  // lookups would end in kAccessDenied before any link owner was examined.
  chmod(root_.c_str(), 0755);
  MakeFile("FILE", "x");
  MakeLink(Path("FILE"), Path("MINE"), kOtherUser);
  MakeLink(Path("FILE"), Path("ROOTS"), 0);
  MakeLink(Path("FILE"), Path("OTHERS"), kOtherUser + 1);
  // The child gives up root for good, while the test process keeps it for TearDown. The empty
  // pattern accepts whatever the child prints.
  EXPECT_EXIT(LocateLinksAs(kOtherUser, environment_), ::testing::ExitedWithCode(0), "");
}

// A link put at the name after the lookup is not followed by the open, and
// a create never follows one.
TEST_F(HostFilesTest, TheOpenFollowsALinkOnlyWhenTheLookupAllowedIt) {
  MakeFile("FILE", "x");
  fs::create_symlink(Path("FILE"), Path("LINK"));
  // O_NOFOLLOW makes the open fail with ELOOP, reported as kForeignLink whoever owns the link: at
  // this point only the caller's follow_link counts.
  EXPECT_EQ(OpenHostFile(Path("LINK"), Access::kReadWrite, FileKind::kPlain, false).fault,
            Fault::kForeignLink);
  const Opened followed = OpenHostFile(Path("LINK"), Access::kReadWrite, FileKind::kPlain, true);
  ASSERT_EQ(followed.fault, Fault::kNone);
  CloseHandle(followed.handle);
  fs::create_symlink(Path("TARGET"), Path("DANGLING"));
  // O_CREAT with O_EXCL fails with EEXIST on any link, even a dangling one. CreateHostFile treats
  // that as an entry that appeared meanwhile and returns kNone, so success does not prove that a
  // file was made.
  EXPECT_EQ(CreateHostFile(Path("DANGLING")), Fault::kNone);
  EXPECT_FALSE(fs::exists(Path("TARGET")));
}

TEST_F(HostFilesTest, CreateMakesAnEmptyFileAndNeverTruncates) {
  EXPECT_EQ(OpenHostFile(Path("NEW"), Access::kReadWrite).fault, Fault::kFileMissing);
  EXPECT_EQ(CreateHostFile(Path("NEW")), Fault::kNone);
  EXPECT_TRUE(fs::is_regular_file(Path("NEW")));
  EXPECT_EQ(fs::file_size(Path("NEW")), 0U);

  MakeFile("OLD", "kept bytes");
  EXPECT_EQ(CreateHostFile(Path("OLD")), Fault::kNone);
  EXPECT_EQ(Contents("OLD"), "kept bytes");

  // The same cause, a missing folder, gives two faults: CreateHostFile takes ENOENT to concern the
  // directory, while OpenHostFile takes it to concern the file.
  EXPECT_EQ(CreateHostFile(Path("nodir/NEW")), Fault::kPathMissing);
  EXPECT_EQ(OpenHostFile(Path("nofile/X"), Access::kReadOnly).fault, Fault::kFileMissing);
}

TEST_F(HostFilesTest, ReadsAndWritesAtPositions) {
  MakeFile("F");
  Opened opened = OpenHostFile(Path("F"), Access::kReadWrite);
  ASSERT_EQ(opened.fault, Fault::kNone);
  int handle = opened.handle;

  EXPECT_EQ(WriteAt(handle, 0, "hello"), Fault::kNone);
  // Starts past the end at 5, so bytes 5 to 8 become a gap that reads as zeros, and the size is 9
  // + 3 = 12. The explicit length keeps the NUL from ending the string early.
  EXPECT_EQ(WriteAt(handle, 9, std::string("\x1A\0z", 3)), Fault::kNone);
  FileStatus status;
  EXPECT_EQ(StatusOf(handle, &status), Fault::kNone);
  EXPECT_EQ(status.size, 12);

  std::string bytes;
  // Asks for 100 bytes but only 12 - 3 = 9 remain; a short result at the end of the file is
  // success. Starting beyond the end, as at 50, gives no bytes and no fault.
  EXPECT_EQ(ReadAt(handle, 3, 100, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, std::string("lo\0\0\0\0\x1A\0z", 9));
  EXPECT_EQ(ReadAt(handle, 50, 10, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, "");

  EXPECT_EQ(Truncate(handle, 4), Fault::kNone);
  EXPECT_EQ(StatusOf(handle, &status), Fault::kNone);
  EXPECT_EQ(status.size, 4);

  // ReadSome moves the position on by what it delivered.
  EXPECT_EQ(ReadSome(handle, 3, &bytes), Fault::kNone);
  // ReadAt and WriteAt carry their own offsets and leave the file position at 0. After the cut to
  // "hell", reads of three therefore give "hel", "l" and then nothing.
  EXPECT_EQ(bytes, "hel");
  EXPECT_EQ(ReadSome(handle, 3, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, "l");
  EXPECT_EQ(ReadSome(handle, 3, &bytes), Fault::kNone);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(CloseHandle(handle), Fault::kNone);
}

TEST_F(HostFilesTest, LockShutsOutEveryOtherOpenOfTheFile) {
  MakeFile("INFO");
  Opened first = OpenHostFile(Path("INFO"), Access::kReadWrite);
  Opened second = OpenHostFile(Path("INFO"), Access::kReadWrite);
  ASSERT_EQ(first.fault, Fault::kNone);
  ASSERT_EQ(second.fault, Fault::kNone);

  // The two handles conflict although one process holds both, which takes open-file-description
  // locks. The F_SETLK fallback locks per process and would grant the second request as well.
  EXPECT_EQ(LockWholeFile(first.handle), Fault::kNone);
  EXPECT_EQ(LockWholeFile(second.handle), Fault::kLocked);
  // Readers are not shut out.
  Opened reader = OpenHostFile(Path("INFO"), Access::kReadOnly);
  EXPECT_EQ(reader.fault, Fault::kNone);
  EXPECT_EQ(CloseHandle(reader.handle), Fault::kNone);

  // Closing the only handle of that open file releases its lock, with no separate unlock call.
  EXPECT_EQ(CloseHandle(first.handle), Fault::kNone);
  EXPECT_EQ(LockWholeFile(second.handle), Fault::kNone);
  EXPECT_EQ(CloseHandle(second.handle), Fault::kNone);
}

TEST_F(HostFilesTest, FullDiskIsNoSpace) {
  Opened opened = OpenHostFile("/dev/full", Access::kWriteOnly);
  if (opened.fault != Fault::kNone) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(WriteAt(opened.handle, 0, "x"), Fault::kNoSpace);
  CloseHandle(opened.handle);
}

// The limit applies to this child only; the first write stops short at it
// and the rest is refused.
[[noreturn]] void WriteBeyondSizeLimit(const std::string& path) {
  (void)signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limit are both 8 bytes. Of the 21 bytes, the first pwrite stores 8; WriteAt goes
  // on with the other 13 at offset 8 and gets EFBIG. SIGXFSZ has to be ignored for that, since by
  // default it would kill the child before the error came back.
  rlimit limit = {8, 8};
  setrlimit(RLIMIT_FSIZE, &limit);
  Opened opened = OpenHostFile(path, Access::kReadWrite);
  Fault fault = WriteAt(opened.handle, 0, "more than eight bytes");
  std::exit(fault == Fault::kTooLarge ? 0 : 1);
}

TEST_F(HostFilesTest, WriteThatStopsAtTheSizeLimitIsTooLarge) {
  MakeFile("F");
  EXPECT_EXIT(WriteBeyondSizeLimit(Path("F")), ::testing::ExitedWithCode(0), "");
}

// Root is let through regardless, so the child becomes an ordinary user.
[[noreturn]] void OpenReadOnlyFileAsUser(const std::string& path) {
  // A run that is not root needs no switch: mode 0444 denies writing even to the file's owner.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
    std::exit(2);
  }
  bool denied = OpenHostFile(path, Access::kReadWrite).fault == Fault::kAccessDenied &&
                OpenHostFile(path, Access::kWriteOnly).fault == Fault::kAccessDenied &&
                OpenHostFile(path, Access::kReadOnly).fault == Fault::kNone;
  std::exit(denied ? 0 : 1);
}

TEST_F(HostFilesTest, ReadOnlyFileRefusesWriteAccess) {
  MakeFile("RO", "x");
  chmod(Path("RO").c_str(), 0444);
  // Lets the child search the directory, so that a denial comes from the file's own mode and the
  // read-only open can succeed.
  chmod(root_.c_str(), 0755);
  EXPECT_EXIT(OpenReadOnlyFileAsUser(Path("RO")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host
