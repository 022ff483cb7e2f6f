// The zone of the record's time, where its file cannot be read at the
// moment the record is written: a zone file that never answers must not
// stall a run while it holds the info file, and a run with no descriptor to
// spare must still stamp local time, or say that it could not.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/board.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

const std::string kCaller = LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100");

Batch RunOn(const Board& board, const std::string& tz) {
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = board.Environment();
  batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
  batch.env.push_back("TZ=" + tz);
  return batch;
}

// A FIFO no one writes to, as the zone: opening it as a file waits for
// ever. The run that meets it may neither stall nor hold the info file
// meanwhile: it says the zone is none and stamps UTC, and the next run of
// the task writes its record without waiting out another's lock.
TEST(LocalTime, AZoneFileThatNeverAnswersHoldsNoInfoFile) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  const std::string fifo = board.Path("zone-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const std::string errors = board.Path("fifo-run.err");
  const pid_t first = StartBatch(RunOn(board, fifo), "/dev/null", errors);
  ASSERT_GT(first, 0);
  int status = 0;
  bool ended = false;
  const bool settled = test_support::WaitUntil([&] {
    ended = test_support::Reaped(first, &status);
    return ended || test_support::Asleep(first);
  });
  const BatchResult next = RunBatch(RunOn(board, "UTC"));
  // A run that stalls on the FIFO after all is killed here, and fails below.
  if (!ended) status = test_support::WaitForChild(first, 5000);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(test_support::ExitedWith(status, 80)) << test_support::DescribeStatus(status);
  EXPECT_NE(board.Read("fifo-run.err").find("could not be loaded"), std::string::npos)
      << board.Read("fifo-run.err");

  EXPECT_TRUE(test_support::ExitedWith(next.status, 0))
      << test_support::DescribeStatus(next.status) << "\n"
      << next.errors;
  EXPECT_EQ(next.errors.find("[error 70 at"), std::string::npos) << next.errors;
  const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
  ASSERT_EQ(info.size(), 2 * kRecord);
  EXPECT_EQ(SlotText(info, 3).substr(0, 8), "JOHN DOE");
}

// Kathmandu keeps UTC+05:45 all year, so its clock differs from UTC's in
// the minutes as well as the hours.
constexpr long kKathmanduOffsetSeconds = 5L * 3600 + 45L * 60;
constexpr int kMinutesPerDay = 24 * 60;

// Minutes into Kathmandu's day at `utc`.
int KathmanduMinute(std::time_t utc) {
  return static_cast<int>(((utc + kKathmanduOffsetSeconds) / 60) % kMinutesPerDay);
}

// "hh:mm" for a minute of the day.
std::string Clock(int minute) {
  const auto two_digits = [](int n) {
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
  };
  return two_digits(minute / 60) + ":" + two_digits(minute % 60);
}

// Whether `minute` lies within one minute of the span from `first` to
// `last` (minutes of a day, a span that may run over midnight).
bool NearSpan(int minute, int first, int last) {
  const int span = (last - first + kMinutesPerDay) % kMinutesPerDay;
  const int from_first = (minute - first + 1 + kMinutesPerDay) % kMinutesPerDay;
  return from_first <= span + 2;
}

// With RLIMIT_NOFILE 4 the standard handles and one file fill the table:
// while the info file is open there is none left for the zone file. The
// record must still carry the local time, or standard error must say why
// it does not.
TEST(LocalTime, NoDescriptorToSpareStillStampsLocalTimeOrSaysSo) {
#ifdef CALLINK_SANITIZE
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  if (access("/usr/share/zoneinfo/Asia/Kathmandu", R_OK) != 0) {
    GTEST_SKIP() << "no zone data for Asia/Kathmandu";
  }
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  Batch batch = RunOn(board, "Asia/Kathmandu");
  batch.open_files_limit = 4;

  const std::time_t before = std::time(nullptr);
  const BatchResult run = RunBatch(batch);
  const std::time_t after = std::time(nullptr);

  ASSERT_TRUE(WIFEXITED(run.status)) << test_support::DescribeStatus(run.status);
  if (run.errors.rfind("callink: ", 0) == 0) return;  // it said why; that is enough
  const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
  ASSERT_EQ(info.size(), kRecord) << run.output;
  const std::string stamp = info.substr(formats::kTimeAt, formats::kTimeStampSize);
  const int hours = std::stoi(stamp.substr(0, 2));
  const int minutes = std::stoi(stamp.substr(3, 2));
  const int minute = (hours * 60 + minutes) % kMinutesPerDay;  // 24:00 is midnight
  EXPECT_TRUE(NearSpan(minute, KathmanduMinute(before), KathmanduMinute(after)))
      << "the record says " << stamp << ", Kathmandu's clock said "
      << Clock(KathmanduMinute(before))
      << ", and standard error has no line of the program's: " << run.errors;
}

}  // namespace
}  // namespace e2e
