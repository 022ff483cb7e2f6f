#include "system/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::AsDosDirectory;
using test_support::ScratchDriveTest;

// A letter the environment maps stands for its folder (the first entry of
// the name counts); a letter it leaves, or maps to nothing, stands for the
// host's own drive of that letter, the same one each time it is asked for.
TEST(DriveFolderTest, MappedLettersAndTheHostsOwn) {
  const std::string_view environment[] = {"CALLINK_DRIVE_D=/srv/board",
                                          "CALLINK_DRIVE_E=", "CALLINK_DRIVE_D=/later"};
  const DriveMap drives = ReadDriveMap(environment);
  EXPECT_EQ(DriveFolder(drives, 'D'), "/srv/board");
  EXPECT_TRUE(DriveMappingOf(drives, 'D').mapped);
  for (const char letter : {'C', 'E', 'F', 'Z'}) {
    EXPECT_EQ(DriveFolder(drives, letter), host::NativeDriveFolder(letter)) << letter;
    EXPECT_FALSE(DriveMappingOf(drives, letter).mapped) << letter;
  }
  EXPECT_EQ(DriveFolder(drives, '@'), "");
  EXPECT_EQ(DriveFolder(drives, 'c'), "");
}

TEST_F(ScratchDriveTest, DefaultDriveIsCHoldingTheWholeHost) {
  fs::create_directories(Path("bbs/max"));
  fs::current_path(Path("bbs/max"));
  Unmap();
  EXPECT_EQ(CurrentDrive(drives_), 'C');
  std::string directory;
  ASSERT_TRUE(CurrentDirectory(drives_, 'C', &directory));
  EXPECT_EQ(directory, AsDosDirectory(Path("bbs/max")));
  EXPECT_FALSE(CurrentDirectory(drives_, 'D', &directory));
}

TEST_F(ScratchDriveTest, CurrentDriveIsTheLongestMappingHoldingTheCwd) {
  fs::create_directories(Path("bbs/max/deep"));
  fs::create_directories(Path("bb"));
  fs::create_directory_symlink(Path("bbs"), Path("link"));
  struct Case {
    std::vector<std::pair<char, std::string>> mappings;
    std::string cwd;
    char drive;
    std::string directory;
  };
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
    EXPECT_EQ(CurrentDrive(drives_), c.drive);
    std::string directory = "junk";
    ASSERT_TRUE(CurrentDirectory(drives_, c.drive, &directory));
    EXPECT_EQ(directory, c.directory);
    // Every other mapped drive stands in its root.
    directory = "junk";
    char other = c.drive == 'C' ? 'E' : 'C';
    ASSERT_TRUE(CurrentDirectory(drives_, other, &directory));
    EXPECT_EQ(directory, "");
    EXPECT_FALSE(CurrentDirectory(drives_, 'F', &directory));
  }
}

TEST_F(ScratchDriveTest, CwdOutsideEveryMappingHasNoCurrentDirectory) {
  fs::create_directories(Path("elsewhere"));
  fs::create_directories(Path("drive_c"));
  Unmap();
  Map('C', Path("drive_c"));
  fs::current_path(Path("elsewhere"));
  EXPECT_EQ(CurrentDrive(drives_), 'C');
  std::string directory;
  EXPECT_FALSE(CurrentDirectory(drives_, 'C', &directory));
}

}  // namespace
