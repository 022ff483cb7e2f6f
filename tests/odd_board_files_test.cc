// Board files that are not plain files, and an info file taken away while
// runs wait for it: nothing stalls a run and no record is lost.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/board.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

const std::string kCaller = LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100", 65);

// A slot's text without the spaces that pad it.
std::string Slot(const std::string& record, int slot) {
  std::string text = SlotText(record, slot);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Batch JobFor(const Board& board, bool german, const std::string& task = "01") {
  Batch batch;
  batch.path = german ? CallinkdPath() : CallinkPath();
  batch.args = {task};
  batch.env = board.Environment();
  return batch;
}

void MakeFifo(const Board& board, const std::string& relative) {
  ASSERT_EQ(mkfifo(board.Path(relative).c_str(), 0666), 0);
}

// A listening socket bound at the path; closed (the name stays) on return.
void MakeSocket(const Board& board, const std::string& relative) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = board.Path(relative);
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

bool IsFifo(const Board& board, const std::string& relative) {
  struct stat status;
  return stat(board.Path(relative).c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

enum class Odd { kFifo, kSocket };

struct StreamCase {
  const char* what;
  const char* file;  // board-relative path of the odd file
  Odd odd;
  bool german;
  std::string report;              // empty: the run writes a record
  std::vector<std::string> slots;  // the record's slot texts when it does
};

TEST(OddBoardFiles, NoStreamStallsARun) {
  const std::string base_report = "\r\nDevice unavailable in module CALLINK  at address ";
  const std::string german_report = "\r\nGer\204t nicht verf\201gbar in Zeile ";
  const StreamCase cases[] = {
      {"last-user FIFO with no writer reads as an empty file",
       "MAX/LASTUS01.BBS",
       Odd::kFifo,
       false,
       "",
       {"", "", "", ""}},
      {"German: the same, with placeholders",
       "MAX/LASTUS01.BBS",
       Odd::kFifo,
       true,
       "",
       {"UNKNOWN", "", "UNKNOWN", "UNKNOWN"}},
      {"last-user socket", "MAX/LASTUS01.BBS", Odd::kSocket, false, base_report, {}},
      {"info FIFO", "MCMAIL/MCMAIL1.INH", Odd::kFifo, false, base_report, {}},
      {"German info FIFO", "MCMAIL/MCMAIL1.INH", Odd::kFifo, true, german_report, {}},
      {"info socket", "MCMAIL/MCMAIL1.INH", Odd::kSocket, false, base_report, {}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    if (std::string(c.file) != "MAX/LASTUS01.BBS") board.Write("MAX/LASTUS01.BBS", kCaller);
    if (c.odd == Odd::kFifo) MakeFifo(board, c.file);
    if (c.odd == Odd::kSocket) MakeSocket(board, c.file);
    const BatchResult run = RunBatch(JobFor(board, c.german), 3000);
    ASSERT_TRUE(test_support::ExitedWith(run.status, 0)) << "status " << run.status;
    if (c.report.empty()) {
      const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
      ASSERT_EQ(info.size(), kRecord);
      for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(Slot(info, slot), c.slots[static_cast<size_t>(slot)]) << "slot " << slot;
    } else {
      EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
      if (c.odd == Odd::kFifo) {
        EXPECT_TRUE(IsFifo(board, c.file));
      }
    }
  }
}

// The writing end of the FIFO, opened before the run starts: the run finds a
// writer whenever it looks, and the open cannot wait for a reader that has
// already gone. Opened for reading too, which on Linux never blocks.
int OpenWriter(const Board& board, const std::string& relative) {
  return open(board.Path(relative).c_str(), O_RDWR | O_CLOEXEC);
}

// Bytes in the FIFO that no reader has taken yet.
int Unread(int fifo) {
  int count = 0;
  return ioctl(fifo, FIONREAD, &count) == 0 ? count : -1;
}

// Sends the caller in pieces, each once the run has taken the one before,
// then closes the writing end.
void FeedInPieces(int writer, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 25) {
    if (at > 0) {
      ASSERT_TRUE(test_support::WaitUntil([&] { return Unread(writer) == 0; }))
          << "the piece before " << at << " was not taken";
    }
    const std::string piece = bytes.substr(at, 25);
    ASSERT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }
  close(writer);
}

TEST(OddBoardFiles, AFifoWithAWriterIsReadAsTheWriterSendsIt) {
  for (bool german : {false, true}) {
    SCOPED_TRACE(german ? "German" : "base");
    Board board;
    MakeFifo(board, "MAX/LASTUS01.BBS");
    const int writer = OpenWriter(board, "MAX/LASTUS01.BBS");
    ASSERT_GE(writer, 0);
    const pid_t pid = StartBatch(JobFor(board, german), "/dev/null");
    FeedInPieces(writer, kCaller);
    ASSERT_TRUE(test_support::ExitedWith(FinishBatch(pid, 5000), 0));
    const std::string info = board.Read("MCMAIL/MCMAIL1.INH");
    ASSERT_EQ(info.size(), kRecord);
    EXPECT_EQ(Slot(info, german ? 1 : 0), german ? kCaller.substr(93, 15) : "555-0100");
    EXPECT_EQ(Slot(info, 3), german ? kCaller.substr(0, 36) : "JOHN DOE");
  }
}

TEST(OddBoardFiles, GermanBreakEndsTheWaitForASilentWriter) {
  Board board;
  MakeFifo(board, "MAX/LASTUS01.BBS");
  // Holding the write end open and saying nothing keeps the run waiting.
  const int writer = OpenWriter(board, "MAX/LASTUS01.BBS");
  ASSERT_GE(writer, 0);
  const pid_t pid = StartBatch(JobFor(board, true), board.Path("output"));
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return test_support::WaitsWithOpen(pid, board.Path("MAX/LASTUS01.BBS"));
  })) << "the run should be waiting for the writer";
  kill(pid, SIGINT);
  EXPECT_TRUE(test_support::ExitedWith(FinishBatch(pid, 2000), 0));
  close(writer);
  EXPECT_EQ(board.Read("output"), "*Unterbrochen*");
  EXPECT_FALSE(board.Exists("MCMAIL/MCMAIL1.INH"));
}

// A writer that holds its end open: silent, or sending a byte of "JOHN" every
// `every_ms`. The run's read has one deadline from the open, so it ends that
// long after it whatever the writer does, with what had arrived by then.
struct Stall {
  int every_ms;  // 0: silent
  double seconds = 0;
  int status = -1;
};

void StallTheRun(const Board& board, const std::vector<std::string>& env, Stall* stall) {
  const int writer = OpenWriter(board, "MAX/LASTUS01.BBS");
  ASSERT_GE(writer, 0);
  Batch batch = JobFor(board, false);
  batch.env.insert(batch.env.end(), env.begin(), env.end());
  const pid_t pid = StartBatch(batch, "/dev/null");
  EXPECT_TRUE(test_support::WaitUntil(
      [&] { return test_support::HasOpen(pid, board.Path("MAX/LASTUS01.BBS")); }));
  const auto opened = std::chrono::steady_clock::now();
  const std::string name = "JOHN";
  size_t sent = 0;
  auto next = opened;
  const bool ended = test_support::WaitUntil(
      [&] {
        if (stall->every_ms > 0 && sent < name.size() && std::chrono::steady_clock::now() >= next) {
          EXPECT_EQ(write(writer, &name[sent++], 1), 1);
          next += std::chrono::milliseconds(stall->every_ms);
        }
        return test_support::Reaped(pid, &stall->status);
      },
      20000);
  stall->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  if (!ended) stall->status = FinishBatch(pid, 0);
  close(writer);
}

// A silent writer and one that sends its second byte before the deadline
// and its third after it, side by side: `deadline_ms` is the programs'
// deadline with `env` added to the board's.
void ExpectStallsToCostTheDeadline(const std::vector<std::string>& env, int deadline_ms,
                                   int every_ms) {
  Board silent_board;
  Board trickling_board;
  MakeFifo(silent_board, "MAX/LASTUS01.BBS");
  MakeFifo(trickling_board, "MAX/LASTUS01.BBS");
  Stall silent{0};
  Stall trickling{every_ms};
  std::thread side(StallTheRun, std::cref(trickling_board), std::cref(env), &trickling);
  StallTheRun(silent_board, env, &silent);
  side.join();
  const std::pair<Stall*, const Board*> runs[] = {{&silent, &silent_board},
                                                  {&trickling, &trickling_board}};
  for (const auto& [stall, board] : runs) {
    SCOPED_TRACE(stall->every_ms == 0 ? "silent"
                                      : "a byte every " + std::to_string(every_ms) + " ms");
    EXPECT_TRUE(test_support::ExitedWith(stall->status, 0))
        << test_support::DescribeStatus(stall->status);
    EXPECT_GE(stall->seconds, (deadline_ms - 500) / 1000.0);
    EXPECT_LE(stall->seconds, (deadline_ms + 1500) / 1000.0);
    const std::string info = board->Read("MCMAIL/MCMAIL1.INH");
    EXPECT_EQ(info.size(), kRecord);
    if (info.size() == kRecord) {
      EXPECT_EQ(Slot(info, 3), stall->every_ms == 0 ? "" : "JO");
    }
  }
}

TEST(OddBoardFiles, AStalledWriterCostsTheDeadlineFromTheOpen) {
  if (!TakesTestWaits())
    GTEST_SKIP() << CallinkPath() << " has only the real deadline, which "
                 << "RealWaits.AStalledWriterCostsTenSecondsFromTheOpen waits out";
  ExpectStallsToCostTheDeadline({"CALLINK_TEST_STREAM_DEADLINE_MS=2000"}, 2000, 1500);
}

// The deadline every run has outside the tests.
TEST(RealWaits, AStalledWriterCostsTenSecondsFromTheOpen) {
  ExpectStallsToCostTheDeadline({}, 10000, 9000);
}

// Tasks 01 to 41 share MCMAIL1.INH. While they wait for the lock, the mailer
// takes the file away, puts a fresh one in its place, or another spelling of
// it, or a link to a device: every record lands in the file the name leads
// to in the end, by the rules of the first open, or the run says why not.
enum class Swap { kRemoved, kReplaced, kLowerCase, kDeviceLink };

const std::string kKept = "an earlier record the mailer left";

// What the mailer does to MCMAIL1.INH while the runs wait.
void SwapTheInfoFile(const Board& board, Swap swap) {
  const std::string info = board.Path("MCMAIL/MCMAIL1.INH");
  const std::string fresh = board.Path("MCMAIL/fresh");
  switch (swap) {
    case Swap::kRemoved: ASSERT_EQ(unlink(info.c_str()), 0); return;
    case Swap::kLowerCase:
      ASSERT_EQ(unlink(info.c_str()), 0);
      board.Write("MCMAIL/mcmail1.inh", kKept);
      return;
    case Swap::kReplaced: board.Write("MCMAIL/fresh", kKept); break;
    case Swap::kDeviceLink: ASSERT_EQ(symlink("/dev/null", fresh.c_str()), 0); break;
  }
  ASSERT_EQ(rename(fresh.c_str(), info.c_str()), 0);
}

// Every record whole, after what the file held before.
void ExpectRecordsAfter(const std::string& file, const std::string& kept, size_t records) {
  ASSERT_EQ(file.size(), kept.size() + records * kRecord);
  EXPECT_EQ(file.substr(0, kept.size()), kept);
  for (size_t at = kept.size(); at < file.size(); at += kRecord)
    EXPECT_EQ(Slot(file.substr(at, kRecord), 3), "JOHN DOE") << at;
}

struct SwapCase {
  const char* what;
  const char* info;  // the file that must hold the records, or "" for none
  Swap swap;
  int status;  // of every run, with CALLINK_FAIL_STATUS=1
};

TEST(OddBoardFiles, RunsWaitingForALockFollowTheFileToItsNewPlace) {
  const SwapCase cases[] = {
      {"removed", "MCMAIL1.INH", Swap::kRemoved, 0},
      {"replaced", "MCMAIL1.INH", Swap::kReplaced, 0},
      {"recreated in lower case", "mcmail1.inh", Swap::kLowerCase, 0},
      {"a link to a device", "", Swap::kDeviceLink, 68},
  };
  const std::vector<std::string> tasks = {"01", "11", "21", "31", "41"};
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    for (const std::string& task : tasks) board.Write("MAX/LASTUS" + task + ".BBS", kCaller);
    const int held = board.HoldInfoLock();
    std::vector<pid_t> runs;
    for (const std::string& task : tasks) {
      Batch batch = JobFor(board, false, task);
      batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
      runs.push_back(StartBatch(batch, board.Path("output" + task)));
    }
    const std::string info = board.Path("MCMAIL/MCMAIL1.INH");
    for (pid_t pid : runs)
      ASSERT_TRUE(test_support::WaitUntil([&] { return test_support::WaitsWithOpen(pid, info); }))
          << "run " << pid << " is not waiting for the lock";
    SwapTheInfoFile(board, c.swap);
    close(held);
    for (size_t run = 0; run < runs.size(); ++run) {
      const int status = FinishBatch(runs[run], 15000);
      EXPECT_TRUE(test_support::ExitedWith(status, c.status))
          << test_support::DescribeStatus(status);
      // A run that wrote no record says why.
      const std::string output = board.Read("output" + tasks[run]);
      EXPECT_EQ(
          output.find("\r\nDevice unavailable in module CALLINK  at address ") != std::string::npos,
          c.status != 0)
          << output;
    }
    if (c.status != 0) continue;
    EXPECT_EQ(board.List("MCMAIL"), std::vector<std::string>{c.info});
    ExpectRecordsAfter(board.Read(std::string("MCMAIL/") + c.info),
                       c.swap == Swap::kRemoved ? "" : kKept, tasks.size());
  }
}

}  // namespace
}  // namespace e2e
