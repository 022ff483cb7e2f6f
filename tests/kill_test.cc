// A run killed outright (SIGKILL, which nothing can hold back) while its
// record goes into the info file. The kernel copies a write page by page and
// stops at a page boundary once the kill is pending, so a record that
// crosses one can be cut there. Whatever the killed runs left, the info
// file after the next whole run holds what it held before and whole
// records only: a reader that takes the file in steps of a record never
// gets out of step.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

// Earlier records end 96 bytes short of the file's first page boundary.
constexpr size_t kEarlierBytes = 4000;
constexpr auto kKillingFor = std::chrono::seconds(20);

Batch RunOn(const Board& board) {
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = board.Environment();
  return batch;
}

// The record with its time and date blanked, for comparing two runs' records.
std::string WithoutStamps(std::string record) {
  record.replace(formats::kTimeAt, formats::kTimeStampSize, formats::kTimeStampSize, '-');
  record.replace(formats::kDateAt, formats::kDateStampSize, formats::kDateStampSize, '-');
  return record;
}

// Starts a run and kills it `delay` after the start, waiting out the delay
// on the clock (a sleep oversleeps by more than the moments aimed at).
void KillAfter(const Board& board, std::chrono::nanoseconds delay) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartBatch(RunOn(board), "/dev/null", "/dev/null");
  while (std::chrono::steady_clock::now() - start < delay) {
  }
  kill(pid, SIGKILL);
  test_support::WaitForChild(pid);
}

TEST(Kill, AKilledRunLeavesNoPartOfARecordAfterTheNextRun) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
  std::string earlier;
  for (size_t i = 0; i < kEarlierBytes; ++i) earlier += static_cast<char>('A' + i % 26);
  board.Write("MCMAIL/MCMAIL1.INH", earlier);

  // The kills aim at the moment of the write, first near the end of a whole
  // run: a run killed before the write left the file as it was, so the next
  // aims later; one killed after it left a whole record, so the next aims
  // earlier. Steps and jitter scale with the run's length (a sanitizer
  // build runs several times slower).
  const auto first = std::chrono::steady_clock::now();
  RunBatch(RunOn(board));
  const long whole_run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - first)
                                .count();
  board.Write("MCMAIL/MCMAIL1.INH", earlier);
  long aim_us = whole_run_us * 3 / 4;
  const long step_us = std::max(2L, whole_run_us / 400);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> jitter_us(-10 * step_us, 10 * step_us);
  int kills = 0;
  bool torn = false;
  const auto stop = std::chrono::steady_clock::now() + kKillingFor;
  while (!torn && std::chrono::steady_clock::now() < stop) {
    KillAfter(board, std::chrono::microseconds(std::max(0L, aim_us + jitter_us(random))));
    ++kills;
    const size_t after = board.Read("MCMAIL/MCMAIL1.INH").size();
    torn = after != kEarlierBytes && after != kEarlierBytes + kRecord;
    aim_us = std::max(0L, aim_us + (after == kEarlierBytes ? step_us : -step_us));
    // Each try starts from the earlier bytes alone, so its record crosses
    // the page boundary.
    if (!torn) board.Write("MCMAIL/MCMAIL1.INH", earlier);
  }

  const BatchResult clean = RunBatch(RunOn(board));
  EXPECT_TRUE(test_support::ExitedWith(clean.status, 0))
      << test_support::DescribeStatus(clean.status) << "\n"
      << clean.errors;
  const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
  const std::string what = std::to_string(kills) + " kills, " +
                           (torn ? "the last tore a record" : "none tore a record") +
                           "; the file has " + std::to_string(info.size()) + " bytes";
  ASSERT_GE(info.size(), kEarlierBytes + kRecord) << what;
  EXPECT_TRUE(info.compare(0, kEarlierBytes, earlier) == 0) << "earlier bytes changed; " << what;
  ASSERT_EQ((info.size() - kEarlierBytes) % kRecord, 0U) << what;
  // The last record is the whole run's; every one before it is the same
  // record but for its time and date.
  const std::string last = WithoutStamps(info.substr(info.size() - kRecord));
  EXPECT_EQ(static_cast<uint8_t>(last[formats::kTimeMarkerAt]), formats::kTimeMarker);
  EXPECT_EQ(static_cast<uint8_t>(last[formats::kDateMarkerAt]), formats::kDateMarker);
  EXPECT_EQ(SlotText(last, 3).substr(0, 8), "JOHN DOE");
  for (size_t at = kEarlierBytes; at < info.size(); at += kRecord) {
    EXPECT_EQ(WithoutStamps(info.substr(at, kRecord)), last)
        << "the record at " << at << "; " << what;
  }
}

}  // namespace
}  // namespace e2e
