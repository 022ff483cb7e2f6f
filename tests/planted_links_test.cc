// Links in the board's folders, where the hook runs as root and the folders
// belong to the board's user: a link that user planted is not followed, so
// it can neither point the record at a file of root's nor show one of
// root's files; links root (the running user) made work as ever.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/board.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

const std::string kCaller = LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100");
const std::string kSecret = LastUserBytes("ROOT ONLY", "SECRET", "S", "0");

// Where the links lead: a root-only folder outside the board, with a
// root-only info file and last-user file in it.
struct Target {
  Target() {
    char name[] = "/tmp/callink-target-XXXXXX";
    folder = mkdtemp(name);
    WriteRootOnly("MCMAIL1.INH", "root's own lines\n");
    WriteRootOnly("LASTUS01.BBS", kSecret);
  }
  ~Target() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  void WriteRootOnly(const std::string& name, const std::string& bytes) const {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), 0600);
  }
  std::string Read(const std::string& name) const { return FileContents(folder + "/" + name); }

  std::string folder;
};

enum class Planted { kInfoFile, kLastUserFile, kFolder };

struct LinkCase {
  const char* what;
  Planted planted;
  uid_t owner;  // of the link: root (the running user) or the board's user
};

TEST(PlantedLinks, OnlyLinksOfTheRunningUserOrRootAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user takes root to make";
  const uid_t board_user = UnprivilegedUser();
  const LinkCase cases[] = {
      {"the board user's link as the info file", Planted::kInfoFile, board_user},
      {"the board user's link as the last-user file", Planted::kLastUserFile, board_user},
      {"the board user's link as the info folder", Planted::kFolder, board_user},
      {"root's link as the info file", Planted::kInfoFile, 0},
      {"root's link as the last-user file", Planted::kLastUserFile, 0},
      {"root's link as the info folder", Planted::kFolder, 0},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    Target target;
    std::string link;
    std::string points_to;
    if (c.planted == Planted::kFolder) {
      std::filesystem::remove(board.Path("MCMAIL"));
      link = board.Path("MCMAIL");
      points_to = target.folder;
    } else {
      const bool info = c.planted == Planted::kInfoFile;
      link = board.Path(info ? "MCMAIL/MCMAIL1.INH" : "MAX/LASTUS01.BBS");
      points_to = target.folder + (info ? "/MCMAIL1.INH" : "/LASTUS01.BBS");
    }
    if (c.planted != Planted::kLastUserFile) board.Write("MAX/LASTUS01.BBS", kCaller);
    ASSERT_EQ(symlink(points_to.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);

    Batch batch;
    batch.path = CallinkPath();
    batch.args = {"01"};
    batch.env = board.Environment();
    batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
    const BatchResult run = RunBatch(batch, 5000);

    const bool followed = c.owner == 0;
    const std::string info_before = "root's own lines\n";
    const std::string info = target.Read("MCMAIL1.INH");
    if (!followed) {
      EXPECT_TRUE(test_support::ExitedWith(run.status, 75))
          << test_support::DescribeStatus(run.status);
      EXPECT_NE(run.output.find("\r\nPath/File access error in module CALLINK  at address "),
                std::string::npos)
          << run.output;
      // Standard error says why.
      EXPECT_NE(run.errors.find(": a symbolic link that belongs to neither this user nor root "
                                "[error 75 at "),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(info, info_before);
      EXPECT_EQ(target.Read("LASTUS01.BBS"), kSecret);
      EXPECT_EQ(run.output.find("ROOT ONLY"), std::string::npos) << run.output;
      if (c.planted == Planted::kLastUserFile) {
        EXPECT_FALSE(board.Exists("MCMAIL/MCMAIL1.INH"));
      }
      continue;
    }
    EXPECT_TRUE(test_support::ExitedWith(run.status, 0))
        << test_support::DescribeStatus(run.status) << run.output;
    if (c.planted == Planted::kLastUserFile) {
      const std::string record = board.Read("MCMAIL/MCMAIL1.INH");
      ASSERT_EQ(record.size(), kRecord);
      EXPECT_EQ(SlotText(record, 3).substr(0, 9), "ROOT ONLY");
    } else {
      ASSERT_EQ(info.size(), info_before.size() + kRecord);
      EXPECT_EQ(SlotText(info.substr(info_before.size()), 3).substr(0, 8), "JOHN DOE");
    }
  }
}

}  // namespace
}  // namespace e2e
