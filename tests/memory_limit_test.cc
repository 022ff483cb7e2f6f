// Both programs with too little memory for their working storage, as a
// shell's `ulimit -d` can leave them: the allocation that finds no memory
// ends the run itself with the lowest-level failure (nothing is thrown or
// unwound), the board is left untouched, and the run ends with status 255.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

// Well above what a run needs (about half of it), well below what it needs
// to take in the environment below.
constexpr long long kMemoryLimit = 1 << 20;
// Each entry takes 16 bytes of the list a run makes of the environment:
// about 1 MB in all, which is more than the limit leaves.
constexpr int kEnvironmentEntries = 60000;

struct Edition {
  const char* path;
  const char* report;
};

const Edition kEditions[] = {
    {CallinkPath(), "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
    {CallinkdPath(), "\r\nLaufzeitfehler R6000\r\n- Stapel\201berlauf\r\n"},
};

TEST(MemoryLimit, NoMemoryForTheEnvironmentEndsTheRunBeforeItStarts) {
#ifdef CALLINK_SANITIZE
  GTEST_SKIP() << "the sanitizer runtimes need more memory than the limit leaves";
#endif
  for (const Edition& edition : kEditions) {
    SCOPED_TRACE(edition.path);
    Board board;
    Batch batch;
    batch.path = edition.path;
    batch.args = {"01"};
    batch.env = board.Environment();
    for (int i = 0; i < kEnvironmentEntries; ++i)
      batch.env.push_back("V" + std::to_string(i) + "=");
    batch.memory_limit = kMemoryLimit;
    const BatchResult result = RunBatch(batch);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 255);
    EXPECT_EQ(result.output, edition.report);
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(board.Exists("MCMAIL/MCMAIL1.INH"));

    batch.memory_limit = -1;  // the same run with the memory it needs
    const BatchResult unlimited = RunBatch(batch);
    ASSERT_TRUE(WIFEXITED(unlimited.status)) << unlimited.status;
    EXPECT_EQ(WEXITSTATUS(unlimited.status), 0);
    EXPECT_TRUE(board.Exists("MCMAIL/MCMAIL1.INH"));
  }
}

}  // namespace
}  // namespace e2e
