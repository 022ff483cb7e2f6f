// A run killed while it wrote its record (SIGKILL cannot be held back, and
// the kernel may stop a write at a page boundary) leaves part of a record
// at the end of the info file. The note the write kept on the file tells
// the next run where that write began: it cuts the part off, says so on
// standard error, and adds its own record after the whole ones.

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

constexpr const char* kNote = "user.callink.append";
const std::string kInfo = "MCMAIL/MCMAIL1.INH";

bool KeepsNotes(const std::string& path) {
  return setxattr(path.c_str(), "user.callink.probe", "1", 1, 0) == 0 &&
         removexattr(path.c_str(), "user.callink.probe") == 0;
}

TEST(TornRecord, TheNextRunCutsOffWhatAKilledRunLeft) {
  for (const char* program : {CallinkPath(), CallinkdPath()}) {
    SCOPED_TRACE(program);
    Board board;
    board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100"));
    const std::string earlier(4000, 'r');
    // As a run killed at the page boundary leaves it: 96 of its 202 bytes.
    board.Write(kInfo, earlier + std::string(96, 'k'));
    const std::string info = board.Path(kInfo);
    if (!KeepsNotes(info)) GTEST_SKIP() << "the file system keeps no extended attributes";
    ASSERT_EQ(setxattr(info.c_str(), kNote, "4000 202", 8, 0), 0);

    Batch batch;
    batch.path = program;
    batch.args = {"01"};
    batch.env = board.Environment();
    const BatchResult result = RunBatch(batch);
    EXPECT_EQ(result.status, 0);
    const std::string after = board.Read(kInfo);
    ASSERT_EQ(after.size(), earlier.size() + kRecord);
    EXPECT_EQ(after.substr(0, earlier.size()), earlier);
    EXPECT_EQ(after.find('k'), std::string::npos);
    EXPECT_NE(result.errors.find("cut back from 4096 to 4000 bytes"), std::string::npos)
        << result.errors;
    // The run's own note went with its write.
    char bytes[64];
    EXPECT_LT(getxattr(info.c_str(), kNote, bytes, sizeof bytes), 0);

    // A file that ends in whole records is left as it is, note or not.
    ASSERT_EQ(setxattr(info.c_str(), kNote, "4000 202", 8, 0), 0);
    const BatchResult next = RunBatch(batch);
    EXPECT_EQ(next.errors, "");
    EXPECT_EQ(board.Read(kInfo).substr(0, after.size()), after);
  }
}

}  // namespace
}  // namespace e2e
