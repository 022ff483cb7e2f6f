/*
 * Checks where LocateDosPath lands, first in real folders on the host and then on a file system in
 * memory. The scratch tests build files, FIFOs and links in a scratch folder mapped as drive D,
 * and compare the located path, fault, kind and file identity with what was made. Two of them give
 * links to other users, which takes root, and skip themselves otherwise. The in-memory tests set
 * owners and links directly and can also count folder listings and open handles. The last test
 * carries a successful lookup on into OpenDosFile and a write, so that a change made between the
 * two shows in which file took the bytes.
 */
#include "system/lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "system/dos_files.h"
#include "tests/fakes/fake_files.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using host::Access;
using host::Fault;
using host::FileKind;
using test_support::AsDosDirectory;
using test_support::ScratchDriveTest;

TEST_F(ScratchDriveTest, NamesMatchExactlyElseFirstInByteOrderIgnoringCase) {
  // Several spellings, made in both orders, so that neither the host's
  // listing order nor the order of creation can pick the winner.
  std::vector<std::string> names = {"lastus01.bbs", "LastUs01.Bbs", "LaStUs01.bBs", "lASTUS01.BBS"};
  for (int pass = 0; pass < 2; ++pass) {
    std::reverse(names.begin(), names.end());
    // Clears the exact spelling that the pass before added at its end; left there, it would win
    // the first lookup of this pass.
    fs::remove_all(Path("max"));
    fs::create_directories(Path("max"));
    for (const std::string& name : names) MakeFile("max/" + name);
    Located located = LocateDosPath(drives_, "D:\\MAX\\LASTUS01.BBS");
    EXPECT_EQ(located.fault, Fault::kNone);
    EXPECT_TRUE(located.exists);
    // Capitals sort before small letters in byte order, so the two names starting with "L" beat
    // the two starting with "l". They differ first at the third letter, where "S" comes before
    // "s", which leaves LaStUs01.bBs as the winner.
    EXPECT_EQ(located.host_path, Path("max/LaStUs01.bBs"));

    MakeFile("max/LASTUS01.BBS");
    located = LocateDosPath(drives_, "D:\\MAX\\LASTUS01.BBS");
    EXPECT_EQ(located.host_path, Path("max/LASTUS01.BBS"));
  }
}

// A slash and a backslash both separate components, and a doubled separator adds no empty
// component. The located path has single slashes and the host's own case whichever spelling was
// given.
TEST_F(ScratchDriveTest, LocatesThroughEverySpellingOfTheSeparators) {
  fs::create_directories(Path("Max"));
  MakeFile("Max/file.x");
  for (std::string_view dos_path :
       {"D:\\MAX\\FILE.X", "D:/MAX/FILE.X", "D:\\MAX\\\\FILE.X", "D:\\\\MAX/FILE.X"}) {
    Located located = LocateDosPath(drives_, dos_path);
    EXPECT_EQ(located.fault, Fault::kNone) << dos_path;
    EXPECT_TRUE(located.exists) << dos_path;
    EXPECT_EQ(located.host_path, Path("Max/file.x")) << dos_path;
  }
}

TEST_F(ScratchDriveTest, TellsPlainFilesFromStreams) {
  fs::create_directories(Path("max"));
  MakeFile("max/PLAIN");
  ASSERT_EQ(mkfifo(Path("max/FIFO").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(Path("max/fifo2").c_str(), 0666), 0);
  // The link's own name says nothing of the kind: LINK must report the kind of the FIFO it leads
  // to.
  fs::create_symlink(Path("max/FIFO"), Path("max/LINK"));
  struct Case {
    std::string_view dos_path;
    FileKind kind;
  };
  // FIFO2 is on the host as fifo2, so the kind must also be right for a name found ignoring case.
  // A missing file and a folder both report kPlain, so that kind alone proves neither that
  // something exists nor that it is a file.
  const Case cases[] = {
      {"D:\\MAX\\PLAIN", FileKind::kPlain}, {"D:\\MAX\\MISSING", FileKind::kPlain},
      {"D:\\MAX\\FIFO", FileKind::kStream}, {"D:\\MAX\\FIFO2", FileKind::kStream},
      {"D:\\MAX\\LINK", FileKind::kStream}, {"D:\\MAX", FileKind::kPlain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocateDosPath(drives_, c.dos_path).kind, c.kind) << c.dos_path;
  // An empty drive map is enough here, because a device name is not looked up on a drive. The
  // check counts on /dev/tty being present, as a device without its node is a fault.
  EXPECT_EQ(LocateDosPath(DriveMap{}, "CONS:").kind, FileKind::kDevice);
}

// The lookup tells which file it found, so that an open file can be told
// from one put in its place later.
TEST_F(ScratchDriveTest, ALookupFindsTheOpenFileUntilItIsReplacedOrRemoved) {
  MakeFile("INFO");
  // The handle stays open to the end of the test. While it is held the first file keeps its inode
  // even with no name left, so the number cannot be given to another file and make a later
  // comparison match by chance.
  const host::Opened opened = host::Files().OpenHostFile(
      Path("INFO"), Access::kReadWrite, FileKind::kPlain, false, host::Sharing::kDenyWrite);
  ASSERT_EQ(opened.fault, Fault::kNone);
  host::FileStatus status;
  ASSERT_EQ(host::Files().StatusOf(opened.handle, &status).fault, Fault::kNone);
  // Looks the path up afresh at each call. Both numbers are compared because an inode number is
  // unique only within its device.
  auto finds_it = [&] {
    const Located located = LocateDosPath(drives_, "D:\\INFO");
    return located.exists && located.device == status.device && located.inode == status.inode;
  };
  EXPECT_TRUE(finds_it());
  // FRESH is made while INFO still exists, so the two must have different inodes. The rename then
  // puts it under the name INFO: the lookup still succeeds, but finds another file.
  MakeFile("FRESH");
  fs::rename(Path("FRESH"), Path("INFO"));
  EXPECT_FALSE(finds_it());
  fs::remove(Path("INFO"));
  EXPECT_FALSE(finds_it());
  host::Files().CloseHandle(opened.handle);
}

// A missing last component is no fault, so a caller has to read `exists` as well. The folder takes
// the host's spelling (mcmail) while the new name keeps that of the DOS path (MCMAIL1.INH).
TEST_F(ScratchDriveTest, MissingFileGivesWhereToCreateItAsSpelled) {
  fs::create_directories(Path("mcmail"));
  Located located = LocateDosPath(drives_, "D:\\MCMAIL\\MCMAIL1.INH");
  EXPECT_EQ(located.fault, Fault::kNone);
  EXPECT_FALSE(located.exists);
  EXPECT_EQ(located.host_path, Path("mcmail/MCMAIL1.INH"));
}

TEST_F(ScratchDriveTest, RefusesPathsItCannotFollow) {
  fs::create_directories(Path("max"));
  MakeFile("max/file");
  // A stop gives the errno the host gives for it; an unknown drive gives none.
  struct Case {
    std::string_view dos_path;
    Fault fault;
    int os_error;
  };
  const Case cases[] = {
      {"D:\\NODIR\\FILE", Fault::kPathMissing, host::kNoSuchEntryError},
      {"D:\\MAX\\FILE\\X", Fault::kPathMissing, host::kNotAFolderError},  // a file as a folder
      {"E:\\MAX\\FILE", Fault::kNoDevice, 0},                             // drive not mapped
      {"1:\\X", Fault::kNoDevice, 0},
      {"MAX\\FILE", Fault::kNoDevice, 0},  // no drive at all
      {"PIPE:", Fault::kNoDevice, 0},
  };
  for (const Case& c : cases) {
    const Located located = LocateDosPath(drives_, c.dos_path);
    EXPECT_EQ(located.fault, c.fault) << c.dos_path;
    EXPECT_EQ(located.os_error, c.os_error) << c.dos_path;
  }
  // A drive mapped to a folder that is not there differs from an unmapped drive: the drive is
  // known, so the fault is kPathMissing and not kNoDevice. Although X is the last component, there
  // is no folder to create it in.
  Unmap();
  Map('D', Path("gone"));
  EXPECT_EQ(LocateDosPath(drives_, "D:\\X").fault, Fault::kPathMissing);
}

TEST_F(ScratchDriveTest, DriveCDefaultsToTheHostRoot) {
  fs::create_directories(Path("max"));
  // Spells the scratch folder's place from the host's root as a directory on C:, a drive this test
  // does not map itself, so the walk has to come down from "/" to reach max.
  std::string dos_path = "C:\\" + AsDosDirectory(Path("max")) + "\\NEW";
  Located located = LocateDosPath(drives_, dos_path);
  EXPECT_EQ(located.fault, Fault::kNone);
  EXPECT_FALSE(located.exists);
  EXPECT_EQ(located.host_path, Path("max/NEW"));
}

TEST(LocateDosPath, DevicesMapToTheirNodesWhenPresent) {
  struct Case {
    std::string_view dos_path;
    std::string host_path;
  };
  // Device names match in any case, and text after the colon, as in "scrn:x", does not matter. DOS
  // numbers its ports from 1 and the nodes count from 0, so COM2 is ttyS1 and LPT1 is lp0.
  const Case cases[] = {
      {"CONS:", "/dev/tty"},   {"scrn:x", "/dev/tty"},  {"KYBD:", "/dev/tty"},
      {"COM1:", "/dev/ttyS0"}, {"COM2:", "/dev/ttyS1"}, {"LPT1:", "/dev/lp0"},
      {"LPT2:", "/dev/lp1"},   {"Lpt3:", "/dev/lp2"},
  };
  for (const Case& c : cases) {
    Located located = LocateDosPath(DriveMap{}, c.dos_path);
    // Which nodes exist depends on the machine, so the test asks the host and then expects one of
    // two results for that name.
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

constexpr uid_t kOtherUser = 65534;

// Makes a link and gives it to `owner`, which may be done before the target exists. It uses lchown
// because chown would follow the link: it would change the target's owner instead, and fail on a
// dangling link. A failed assertion returns only from this helper, and the calling test goes on.
void MakeLink(const std::string& target, const std::string& link, uid_t owner) {
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
}

// A link below the drive's folder is followed only when the run's own user
// or root made it; the drive's folder itself is taken as given.
TEST_F(ScratchDriveTest, FollowsOnlyLinksOfTheRunsUserOrRoot) {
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
  // The links differ in owner, in place (last component or on the way) and in whether the name
  // matches as spelled. DANGLING is refused for its owner although its target does not exist, so
  // the owner decides before the missing target can matter.
  const Case cases[] = {
      {"OWN", "real/FILE", "D:\\OWN", 0, Fault::kNone},
      {"FOREIGN", "real/FILE", "D:\\FOREIGN", kOtherUser, Fault::kForeignLink},
      {"OWNDIR", "real", "D:\\OWNDIR\\FILE", 0, Fault::kNone},
      {"FOREIGNDIR", "real", "D:\\FOREIGNDIR\\FILE", kOtherUser, Fault::kForeignLink},
      {"foreign.case", "real/FILE", "D:\\FOREIGN.CASE", kOtherUser, Fault::kForeignLink},
      {"DANGLING", "real/NEW", "D:\\DANGLING", kOtherUser, Fault::kForeignLink},
  };
  // The device and inode expected are those of the file behind the link, not of the link itself.
  struct stat target;
  ASSERT_EQ(stat(Path("real/FILE").c_str(), &target), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    MakeLink(Path(c.target), Path(c.link), c.owner);
    const Located located = LocateDosPath(drives_, c.dos_path);
    EXPECT_EQ(located.fault, c.fault);
    if (c.fault != Fault::kNone) continue;
    EXPECT_TRUE(located.exists);
    EXPECT_EQ(located.inode, target.st_ino);
    EXPECT_EQ(located.device, target.st_dev);
    // Only a link at the last component sets follow_link. OWNDIR is followed too, but on the way
    // to FILE, so the flag stays false there.
    EXPECT_EQ(located.follow_link, std::string_view(c.link) == "OWN");
  }
  // The link refused above as a component of D: is accepted here, because it is now the drive's
  // folder itself.
  Map('E', Path("FOREIGNDIR"));
  EXPECT_EQ(LocateDosPath(drives_, "E:\\FILE").fault, Fault::kNone);
}

// The same, for a run that is not root: its own links and root's are
// followed, another user's are not.
[[noreturn]] void LocateLinksAs(uid_t user, const DriveMap& drives) {
  // The group has to change first: once setuid has given up root, the process may no longer set
  // its group. Exit code 2 means the change of user failed, and 1 that a lookup gave the wrong
  // fault.
  if (setgid(user) != 0 || setuid(user) != 0) std::exit(2);
  const bool right = LocateDosPath(drives, "D:\\MINE").fault == Fault::kNone &&
                     LocateDosPath(drives, "D:\\ROOTS").fault == Fault::kNone &&
                     LocateDosPath(drives, "D:\\OTHERS").fault == Fault::kForeignLink;
  std::exit(right ? 0 : 1);
}

TEST_F(ScratchDriveTest, ARunThatIsNotRootFollowsItsOwnLinksAndRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
  // Lets users other than the owner search the scratch folder; without that the lookups could fail
  // for lack of permission, before any link's owner counts.
  chmod(root_.c_str(), 0755);
  MakeFile("FILE", "x");
  MakeLink(Path("FILE"), Path("MINE"), kOtherUser);
  MakeLink(Path("FILE"), Path("ROOTS"), 0);
  // A third user, neither root nor the one the lookups run as.
  MakeLink(Path("FILE"), Path("OTHERS"), kOtherUser + 1);
  // EXPECT_EXIT runs the call in a child process, so giving up root and exiting there leave the
  // test process as it was.
  EXPECT_EXIT(LocateLinksAs(kOtherUser, drives_), ::testing::ExitedWithCode(0), "");
}

// The lookup on a file system in memory: every rule of the lookup without
// a scratch folder, and links of other users without being root.
class LookupOnFake : public ::testing::Test {
 protected:
  LookupOnFake() {
    // Drive D is the folder /board, and E is set but empty, which must count as no drive. C is
    // left out, so that its default, the root, can be tested.
    const std::string_view environment[] = {"CALLINK_DRIVE_D=/board", "CALLINK_DRIVE_E="};
    drives_ = ReadDriveMap(environment);
  }

  // A link takes two entries under the same path: one for its type and owner, one for its target.
  // Nothing checks that the target exists, so dangling links can be made too.
  void Link(const std::string& path, const std::string& target, uint32_t owner) {
    files_.entries[path] = {Fault::kNone, host::EntryType::kLink, owner, 0, 7};
    files_.links[path] = target;
  }

  FakeFiles files_;
  DriveMap drives_;
};

TEST_F(LookupOnFake, FindsEachPathByTheDrivesRules) {
  files_.files["/board/max/LastUs01.bbs"] = "";
  files_.files["/board/max/lastus01.BBS"] = "";  // after "LastUs01.bbs" in byte order
  files_.files["/board/mcmail/INFO"] = "";
  files_.files["/board/FILE"] = "";
  files_.files["/srv/c/X"] = "";
  files_.entries["/dev/tty"] = {Fault::kNone, host::EntryType::kOther, 0, 0, 0};
  struct Case {
    std::string_view dos_path;
    Fault fault;
    std::string host_path;
    bool exists;
    FileKind kind;
  };
  // With a fault of kPathMissing, host_path is the folder in which the component was looked for:
  // for D:\FILE\X that is /board, where FILE was found but is no folder. With kNoDevice it is
  // empty.
  const Case cases[] = {
      // A case collision: the first spelling in byte order.
      {"D:\\MAX\\LASTUS01.BBS", Fault::kNone, "/board/max/LastUs01.bbs", true, FileKind::kPlain},
      // The exact spelling wins over every other.
      {"D:\\mcmail\\INFO", Fault::kNone, "/board/mcmail/INFO", true, FileKind::kPlain},
      // Missing: where to create it, as spelled, in the folder found.
      {"D:\\MCMAIL\\MCMAIL1.INH", Fault::kNone, "/board/mcmail/MCMAIL1.INH", false,
       FileKind::kPlain},
      // Stopped short: the folder the lookup stopped in.
      {"D:\\NODIR\\FILE", Fault::kPathMissing, "/board", false, FileKind::kPlain},
      {"D:\\FILE\\X", Fault::kPathMissing, "/board", false,
       FileKind::kPlain},                                                   // a file as a folder
      {"E:\\X", Fault::kNoDevice, "", false, FileKind::kPlain},             // mapped to nothing
      {"F:\\X", Fault::kNoDevice, "", false, FileKind::kPlain},             // not mapped
      {"C:\\SRV\\C\\X", Fault::kNone, "/srv/c/X", true, FileKind::kPlain},  // C is the root
      {"CONS:", Fault::kNone, "/dev/tty", true, FileKind::kDevice},
      {"LPT1:", Fault::kNoDevice, "", false, FileKind::kPlain},  // no node: never created
      {"PIPE:", Fault::kNoDevice, "", false, FileKind::kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    const Located located = LocateDosPath(drives_, c.dos_path);
    EXPECT_EQ(located.fault, c.fault);
    EXPECT_EQ(located.host_path, c.host_path);
    EXPECT_EQ(located.exists, c.exists);
    EXPECT_EQ(located.kind, c.kind);
  }
}

TEST_F(LookupOnFake, FollowsOnlyLinksOfTheRunsUserOrRoot) {
  files_.files["/board/real/FILE"] = "x";
  // The fake names the user it runs as, so one more than that is another user, and no test here
  // needs root.
  const uint32_t own = files_.user;
  const uint32_t other = files_.user + 1;
  Link("/board/OWN", "/board/real/FILE", own);
  Link("/board/ROOTS", "/board/real/FILE", 0);
  Link("/board/FOREIGN", "/board/real/FILE", other);
  Link("/board/foreign.case", "/board/real/FILE", other);
  Link("/board/DANGLING", "/board/real/NEW", own);
  Link("/board/FOREIGNDIR", "/board/real", other);
  struct Case {
    std::string_view dos_path;
    Fault fault;
    bool follow_link;
  };
  const Case cases[] = {
      {"D:\\OWN", Fault::kNone, true},
      {"D:\\ROOTS", Fault::kNone, true},
      {"D:\\FOREIGN", Fault::kForeignLink, false},
      {"D:\\FOREIGN.CASE", Fault::kForeignLink, false},  // found ignoring case
      {"D:\\FOREIGNDIR\\FILE", Fault::kForeignLink, false},
      {"D:\\DANGLING", Fault::kNone, true},  // opens as a missing file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    const Located located = LocateDosPath(drives_, c.dos_path);
    EXPECT_EQ(located.fault, c.fault);
    EXPECT_EQ(located.follow_link, c.follow_link);
  }
  // The drive's own folder is taken as given, link or not.
  const std::string_view environment[] = {"CALLINK_DRIVE_G=/board/FOREIGNDIR"};
  // The same link made D:\FOREIGNDIR\FILE fail in the loop above.
  EXPECT_TRUE(LocateDosPath(ReadDriveMap(environment), "G:\\FILE").exists);
}

// The folder is listed only when the name is not there as spelled.
TEST_F(LookupOnFake, ListsAFolderOnlyForAnotherSpelling) {
  files_.files["/board/MAX/LASTUS01.BBS"] = "";
  ASSERT_EQ(LocateDosPath(drives_, "D:\\MAX\\LASTUS01.BBS").fault, Fault::kNone);
  EXPECT_EQ(files_.listings, 0);
  ASSERT_TRUE(LocateDosPath(drives_, "D:\\MAX\\LASTUS02.BBS").fault == Fault::kNone);
  // MAX is there as spelled, so the drive's folder is never listed. LASTUS02.BBS is not, so MAX is
  // listed once to look for another spelling, and the count goes from 0 to 1.
  EXPECT_EQ(files_.listings, 1);
}

// The walk on the fake: what another user does to the board's folders
// before or after the lookup checked them, and where the open then lands.
// The info folder is the board user's; a root-only folder lies outside.
TEST(WalkOnFake, TheOpenLandsInTheFileTheWalkChecked) {
  const std::string_view environment[] = {"CALLINK_DRIVE_D=/board"};
  const DriveMap drives = ReadDriveMap(environment);
  // Owns the board's folder and is not the user of the run, so this user's symbolic links must be
  // refused.
  const uint32_t board_user = FakeFiles().user + 1;
  struct Case {
    const char* what;
    const char* dos_path;
    std::function<void(FakeFiles&)> before_lookup;
    std::function<void(FakeFiles&)> before_open;
    Fault fault;       // of the lookup, else of the open
    const char* file;  // what the open reaches ("" when it fails)
  };
  auto link = [](FakeFiles& files, const std::string& path, const std::string& target,
                 uint32_t owner) {
    files.entries[path] = {Fault::kNone, host::EntryType::kLink, owner, 0, 7};
    files.links[path] = target;
  };
  // After the swap the name MCMAIL is the link to /root-only, and the real folder is called LNK.
  // Done before the lookup, this meets a foreign link. Done before the open, it must change
  // nothing: the held folder is still the real one, so the write shows up under /board/LNK/INFO.
  auto swap_for_board_users_link = [&](FakeFiles& files) {
    link(files, "/board/LNK", "/root-only", board_user);
    files.SwapNames("/board/MCMAIL", "/board/LNK");
  };
  // Only the owner differs between the two cases that use this. An INFO owned by board_user, like
  // its folder, is opened, while one owned by root is refused. Root's ownership is thus no pass
  // here, as it is for a symbolic link.
  auto hard_link = [](uint32_t owner) {
    return [owner](FakeFiles& files) {
      files.entries["/board/MCMAIL/INFO"] = {
          Fault::kNone, host::EntryType::kRegular, owner, 0, 1, 0, 2};
    };
  };
  const Case cases[] = {
      {"a folder swapped for a link after it was checked", "D:\\MCMAIL\\INFO", nullptr,
       swap_for_board_users_link, Fault::kNone, "/board/LNK/INFO"},
      {"a folder swapped for a link before", "D:\\MCMAIL\\INFO", swap_for_board_users_link, nullptr,
       Fault::kForeignLink, ""},
      {"a link of root's on the way", "D:\\MAIL\\INFO",
       [&](FakeFiles& files) {
         files.folders.emplace_back("/srv/mail");
         files.files["/srv/mail/INFO"] = "root's";
         link(files, "/board/MAIL", "/srv/mail", 0);
       },
       nullptr, Fault::kNone, "/srv/mail/INFO"},
      {"'..' in a link's target, from the folder that holds it", "D:\\UP\\INFO",
       [&](FakeFiles& files) { link(files, "/board/UP", "MCMAIL/../MCMAIL", 0); }, nullptr,
       Fault::kNone, "/board/MCMAIL/INFO"},
      {"a link that leads to itself", "D:\\LOOP\\INFO",
       [&](FakeFiles& files) { link(files, "/board/LOOP", "LOOP", 0); }, nullptr,
       Fault::kPathMissing, ""},
      {"a hard link of the folder's owner", "D:\\MCMAIL\\INFO", hard_link(board_user), nullptr,
       Fault::kNone, "/board/MCMAIL/INFO"},
      {"a hard link of another owner", "D:\\MCMAIL\\INFO", hard_link(0), nullptr,
       Fault::kForeignHardLink, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles files;
    files.files["/board/MCMAIL/INFO"] = "board's";
    files.files["/root-only/INFO"] = "root's";
    files.entries["/board/MCMAIL"] = {Fault::kNone, host::EntryType::kDirectory, board_user};
    if (c.before_lookup) c.before_lookup(files);
    // Runs the change once the lookup is done and its folders are held. The hook refers to `c` and
    // `files`, which both outlive the open.
    if (c.before_open) files.before_open = [&] { c.before_open(files); };
    BoardFile board_file;
    board_file.located = LocateDosPath(drives, c.dos_path);
    // Starts from the lookup's fault, so that the one comparison below covers a stop in the lookup
    // as well as one in the open.
    host::Opened opened{-1, board_file.located.fault};
    if (opened.fault == Fault::kNone)
      opened =
          OpenDosFile(board_file, Access::kReadWrite, FileKind::kPlain, host::Sharing::kDenyNone);
    EXPECT_EQ(opened.fault, c.fault);
    if (opened.fault == Fault::kNone) {
      // Writes through the handle and then sees which path's contents changed, which shows the
      // file reached whatever its name is by now. "board's" becomes "newrd's", of which the first
      // three characters are compared.
      ASSERT_EQ(files.WriteAt(opened.handle, 0, "new").fault, Fault::kNone);
      EXPECT_EQ(files.files[c.file].substr(0, 3), "new");
      files.CloseHandle(opened.handle);
    }
    // Checked for every case, failed ones included: nothing may be written to or created in the
    // folder outside the board.
    EXPECT_EQ(files.files["/root-only/INFO"], "root's");
    EXPECT_EQ(files.files.count("/root-only/new"), 0U);
    // The lookup's result still holds its folders, even when the open failed, so they have to be
    // released before the open handles are counted.
    ReleaseFolders(board_file.located);
    EXPECT_EQ(files.OpenHandles(), 0U) << "a handle left open";
  }
}

}  // namespace
