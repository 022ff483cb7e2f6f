// What the board's owner can still try while root runs the hook, the
// board's folders being that user's: swap a folder for a link between the
// run's lookup and its open, plant a hard link to a file of root's, or swap
// the info file while a run waits for its lock. No byte of root's may be
// read or written through the board, nothing may be created outside it,
// and a refusal says why.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/board.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace e2e {
namespace {

const std::string kCaller = LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100");
const std::string kSecret = LastUserBytes("ROOT ONLY", "SECRET", "S", "0");
const std::string kRootLines = "root's own lines\n";

// A root-only folder outside the board and the files it holds.
class RootOnlyFolder {
 public:
  RootOnlyFolder() {
    char name[] = "/tmp/callink-root-only-XXXXXX";
    folder_ = mkdtemp(name);
    chmod(folder_.c_str(), 0700);
  }
  ~RootOnlyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  RootOnlyFolder(const RootOnlyFolder&) = delete;
  RootOnlyFolder& operator=(const RootOnlyFolder&) = delete;

  const std::string& path() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    chmod(Path(name).c_str(), 0600);
  }

  // Every name in it with its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      contents[name] = FileContents(Path(name));
    }
    return contents;
  }

  // Back to `contents`, after a run changed it.
  void Restore(const std::map<std::string, std::string>& contents) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (!contents.contains(entry.path().filename().string())) {
        std::filesystem::remove(entry.path());
      }
    }
    for (const auto& [name, bytes] : contents) Write(name, bytes);
  }

 private:
  std::string folder_;
};

// The board's folders handed to its owner, as on a board the hook runs as
// root for.
void GiveToBoardUser(const Board& board) {
  const uid_t user = UnprivilegedUser();
  for (const std::string& path : {board.root(), board.Path("MAX"), board.Path("MCMAIL")}) {
    ASSERT_EQ(chown(path.c_str(), user, user), 0) << path;
  }
}

Batch RunAsTheHook(const Board& board) {
  Batch batch;
  batch.path = CallinkPath();
  batch.args = {"01"};
  batch.env = board.Environment();
  batch.env.emplace_back("CALLINK_FAIL_STATUS=1");
  return batch;
}

// The board's owner exchanging two names in a folder of theirs, as fast as
// the kernel allows, until it is killed (it ends by itself after a minute,
// or when the test process goes).
class Swapper {
 public:
  Swapper(const std::string& first, const std::string& second) {
    const uid_t user = UnprivilegedUser();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
        setresuid(user, user, user) != 0) {
      _exit(126);
    }
    // Set after the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (unsigned long swaps = 0;; ++swaps) {
      syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
      if (swaps % 4096 == 0 && std::chrono::steady_clock::now() > stop) _exit(0);
    }
  }
  ~Swapper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  bool started() const { return pid_ > 0; }
  bool Swapping() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A file in a folder held open, whatever names point at the folder now.
std::string ReadAt(int folder, const char* name) {
  const int handle = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return "";
  std::string bytes;
  char chunk[65536];
  ssize_t got;
  while ((got = read(handle, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<size_t>(got));
  close(handle);
  return bytes;
}

enum class Swapped { kInfoFolder, kLastUserFolder };

struct RaceCase {
  const char* what;
  Swapped swapped;
  bool info_file_there;  // whether the root-only folder has an info file
};

constexpr int kMostRuns = 1000;
constexpr auto kRacingFor = std::chrono::seconds(3);

// What went wrong in a series of runs against a swapping owner.
struct RaceTally {
  int runs = 0;
  int into_target = 0;      // the root-only folder changed
  int showed_secret = 0;    // root's caller on the screen or in a record
  int record_amiss = 0;     // exit 0 without one record more, or 75 with one
  int other_status = 0;     // neither 0 nor 75
  std::string first_other;  // what the first of those said
  bool swapper_kept_on = true;

  // One run: what it ended with, the board's info file before and after
  // it, and whether the root-only folder changed.
  void Add(const BatchResult& run, size_t before, const std::string& info, bool target_changed) {
    ++runs;
    if (target_changed) ++into_target;
    const bool grew = info.size() == before + kRecord;
    if (run.output.find("ROOT ONLY") != std::string::npos ||
        (grew && info.find("ROOT ONLY", before) != std::string::npos)) {
      ++showed_secret;
    }
    if (test_support::ExitedWith(run.status, 0)) {
      if (!grew) ++record_amiss;
    } else if (test_support::ExitedWith(run.status, 75)) {
      if (info.size() != before) ++record_amiss;
    } else if (++other_status == 1) {
      first_other = test_support::DescribeStatus(run.status) + ": " + run.errors;
    }
  }
};

// Runs the hook again and again while the board's owner swaps `folder` of
// the board with `link`; the root-only folder is put back after each run
// that changed it.
RaceTally Race(const Board& board, const RootOnlyFolder& target, const std::string& folder,
               const std::string& link) {
  RaceTally tally;
  // The board's own info folder, whichever name leads to it meanwhile.
  const int info_folder = open(board.Path("MCMAIL").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto target_before = target.Contents();
  Swapper swapper(board.Path(folder), link);
  const auto stop = std::chrono::steady_clock::now() + kRacingFor;
  while (tally.runs < kMostRuns && std::chrono::steady_clock::now() < stop) {
    const size_t before = ReadAt(info_folder, "MCMAIL1.INH").size();
    const BatchResult run = RunBatch(RunAsTheHook(board), 5000);
    const bool target_changed = target.Contents() != target_before;
    if (target_changed) target.Restore(target_before);
    tally.Add(run, before, ReadAt(info_folder, "MCMAIL1.INH"), target_changed);
  }
  tally.swapper_kept_on = swapper.Swapping();
  close(info_folder);
  return tally;
}

TEST(BoardRaces, AFolderSwappedForALinkNeverLeadsOutOfTheBoard) {
  if (geteuid() != 0) GTEST_SKIP() << "the board's owner and root both take root to play";
  const RaceCase cases[] = {
      {"the info folder, an info file of root's behind the link", Swapped::kInfoFolder, true},
      {"the info folder, no info file behind the link", Swapped::kInfoFolder, false},
      {"the last-user folder", Swapped::kLastUserFolder, false},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    RootOnlyFolder target;
    board.Write("MAX/LASTUS01.BBS", kCaller);
    if (c.info_file_there) target.Write("MCMAIL1.INH", kRootLines);
    if (c.swapped == Swapped::kLastUserFolder) target.Write("LASTUS01.BBS", kSecret);
    GiveToBoardUser(board);
    const std::string link = board.Path("LNK");
    ASSERT_EQ(symlink(target.path().c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), UnprivilegedUser(), UnprivilegedUser()), 0);

    const RaceTally t =
        Race(board, target, c.swapped == Swapped::kInfoFolder ? "MCMAIL" : "MAX", link);

    EXPECT_TRUE(t.swapper_kept_on) << "the swapper stopped early";
    EXPECT_EQ(t.into_target, 0) << t.into_target << " of " << t.runs
                                << " runs wrote or created a file in the root-only folder";
    EXPECT_EQ(t.showed_secret, 0) << t.showed_secret << " of " << t.runs
                                  << " runs showed or recorded the root-only last-user file";
    EXPECT_EQ(t.record_amiss, 0) << t.record_amiss << " of " << t.runs
                                 << " runs said one thing and did another to the board's info file";
    EXPECT_EQ(t.other_status, 0) << t.other_status << " of " << t.runs
                                 << " runs ended neither with 0 nor with 75; the first: "
                                 << t.first_other;
  }
}

enum class Planted { kInfoFile, kLastUserFile };

struct HardLinkCase {
  const char* what;
  Planted planted;
  uid_t owner;  // of the linked file; the board's folders are the board user's
};

// A second name for a file, in the board's folder, made as root would make
// it where hard links are not protected: the file keeps its owner and now
// has two links.
TEST(BoardRaces, AHardLinkToAFileOfAnotherOwnerThanTheFoldersIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of root's in a folder of another user takes root";
  const uid_t board_user = UnprivilegedUser();
  const HardLinkCase cases[] = {
      {"root's file as the info file", Planted::kInfoFile, 0},
      {"root's file as the last-user file", Planted::kLastUserFile, 0},
      {"the board user's own file as the info file", Planted::kInfoFile, board_user},
      {"the board user's own file as the last-user file", Planted::kLastUserFile, board_user},
  };
  for (const HardLinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    RootOnlyFolder elsewhere;
    const bool info = c.planted == Planted::kInfoFile;
    const std::string name = info ? "MCMAIL1.INH" : "LASTUS01.BBS";
    const std::string bytes = info ? kRootLines : kSecret;
    elsewhere.Write(name, bytes);
    ASSERT_EQ(chown(elsewhere.Path(name).c_str(), c.owner, c.owner), 0);
    if (info) board.Write("MAX/LASTUS01.BBS", kCaller);
    GiveToBoardUser(board);
    const std::string planted = board.Path(info ? "MCMAIL/MCMAIL1.INH" : "MAX/LASTUS01.BBS");
    ASSERT_EQ(link(elsewhere.Path(name).c_str(), planted.c_str()), 0);

    const BatchResult run = RunBatch(RunAsTheHook(board), 5000);

    const std::string linked = FileContents(elsewhere.Path(name));
    if (c.owner != board_user) {
      EXPECT_TRUE(test_support::ExitedWith(run.status, 75))
          << test_support::DescribeStatus(run.status) << "\n"
          << run.errors;
      EXPECT_NE(run.output.find("\r\nPath/File access error in module CALLINK  at address "),
                std::string::npos)
          << run.output;
      EXPECT_EQ(linked, bytes);
      EXPECT_EQ(run.output.find("ROOT ONLY"), std::string::npos) << run.output;
      if (!info) {
        EXPECT_FALSE(board.Exists("MCMAIL/MCMAIL1.INH"));
      }
      continue;
    }
    // The board user's own second name for a file is used as ever.
    EXPECT_TRUE(test_support::ExitedWith(run.status, 0))
        << test_support::DescribeStatus(run.status) << "\n"
        << run.errors;
    if (info) {
      ASSERT_EQ(linked.size(), kRootLines.size() + kRecord);
      EXPECT_EQ(SlotText(linked.substr(kRootLines.size()), 3).substr(0, 8), "JOHN DOE");
    } else {
      const std::string record = board.Read("MCMAIL/MCMAIL1.INH");
      ASSERT_EQ(record.size(), kRecord);
      EXPECT_EQ(SlotText(record, 3).substr(0, 9), "ROOT ONLY");
    }
  }
}

// The info file replaced by a link to /dev/null while a run waits for its
// lock: the run that then fails says what the failing call met, not what
// the lock wait met before it.
TEST(BoardRaces, AFileSwappedDuringTheLockWaitIsReportedForWhatFailed) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", kCaller);
  const int lock = board.HoldInfoLock();
  ASSERT_GE(lock, 0);
  const std::string info = board.Path("MCMAIL/MCMAIL1.INH");
  const std::string errors = board.Path("run.err");
  const pid_t pid = StartBatch(RunAsTheHook(board), "/dev/null", errors);
  ASSERT_GT(pid, 0);
  const bool waiting =
      test_support::WaitUntil([&] { return test_support::WaitsWithOpen(pid, info); });
  const std::string swap_in = board.Path("MCMAIL/new-link");
  const bool swapped =
      symlink("/dev/null", swap_in.c_str()) == 0 && rename(swap_in.c_str(), info.c_str()) == 0;
  close(lock);
  const int status = FinishBatch(pid);
  ASSERT_TRUE(waiting) << "the run never waited for the lock";
  ASSERT_TRUE(swapped);

  const std::string said = FileContents(errors);
  EXPECT_FALSE(test_support::ExitedWith(status, 0)) << said;
  EXPECT_NE(said.find("[error "), std::string::npos) << said;
  EXPECT_EQ(said.find("Resource temporarily unavailable"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
