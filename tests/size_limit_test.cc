// Both programs under a real file size limit (RLIMIT_FSIZE), as a shell's
// `ulimit -f` sets it: a record that does not fit is written whole or not at
// all, the info file comes back byte for byte, and the run reports a full
// disk and ends with status 0.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"

namespace e2e {
namespace {

constexpr long long kLimit = 1024;  // `ulimit -f 1`

struct Edition {
  const char* path;
  const char* disk_full;  // the start of the report
};

const Edition kEditions[] = {
    {CallinkPath(), "\r\nDisk full in module CALLINK  at address "},
    {CallinkdPath(), "\r\nDiskette/Festplatte voll in Zeile "},
};

struct InfoFile {
  const char* what;
  size_t data_bytes;  // earlier records, no end marks among them
  size_t end_marks;   // Ctrl-Z bytes after them, up to the end of the file
};

// An info file of `data_bytes` bytes of earlier records and `end_marks`
// end-of-file marks after them.
std::string InfoBytes(const InfoFile& file) {
  std::string bytes;
  for (size_t i = 0; i < file.data_bytes; ++i) bytes += static_cast<char>('A' + i % 26);
  return bytes + std::string(file.end_marks, '\x1A');
}

BatchResult RunLimited(const Board& board, const Edition& edition, long long limit) {
  Batch batch;
  batch.path = edition.path;
  batch.args = {"01"};
  batch.env = board.Environment();
  batch.file_size_limit = limit;
  return RunBatch(batch);
}

TEST(SizeLimit, ARecordPastTheLimitLeavesTheInfoFileAsItWas) {
  const InfoFile files[] = {
      {"14 bytes short of the limit", 1010, 0},
      {"end marks written over up to the limit", 882, 128},
      {"at the limit", 1024, 0},
      {"end marks up to the limit", 896, 128},
      {"end marks that run past the limit", 972, 128},
      {"past the limit, end marks beyond it", 1872, 128},
  };
  for (const Edition& edition : kEditions) {
    for (const InfoFile& file : files) {
      SCOPED_TRACE(std::string(edition.path) + ": " + file.what);
      Board board;
      board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
      const std::string before = InfoBytes(file);
      board.Write("MCMAIL/MCMAIL1.INH", before);

      const BatchResult run = RunLimited(board, edition, kLimit);
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
      EXPECT_NE(run.output.find(edition.disk_full), std::string::npos) << run.output;
      EXPECT_TRUE(board.Read("MCMAIL/MCMAIL1.INH") == before) << "the info file changed";
    }
  }
}

// A record that ends right at the limit is appended, end marks or not.
TEST(SizeLimit, ARecordWithinTheLimitIsAppended) {
  const InfoFile files[] = {{"no end marks", 822, 0}, {"end marks", 822, 100}};
  for (const Edition& edition : kEditions) {
    for (const InfoFile& file : files) {
      SCOPED_TRACE(std::string(edition.path) + ": " + file.what);
      Board board;
      board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
      board.Write("MCMAIL/MCMAIL1.INH", InfoBytes(file));

      const BatchResult run = RunLimited(board, edition, kLimit);
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
      EXPECT_EQ(run.output.find(edition.disk_full), std::string::npos) << run.output;
      const std::string after = board.Read("MCMAIL/MCMAIL1.INH");
      EXPECT_EQ(after.size(), file.data_bytes + kRecord);
      EXPECT_EQ(after.substr(0, file.data_bytes), InfoBytes({"", file.data_bytes, 0}));
    }
  }
}

}  // namespace
}  // namespace e2e
