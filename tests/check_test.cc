// --check TASK: the board files found as a run finds them and said on
// standard output, the caller a run would send, and the status a run would
// end with, while nothing on the board changes: no file is created,
// written or touched, no FIFO opened, no lock waited for.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/programs.h"
#include "tests/run_program.h"
#include "tests/sysop_mistakes.h"

namespace e2e {
namespace {

// Starts the built programs on throwaway boards and compares their output, error text and exit
// status with what the board was set up to cause. Check runs a program in the board's folder, and
// ExitStatus turns the wait status it hands back into one comparable number. Where a test takes a
// Snapshot, it does so after the last set-up step and before the first Check, then compares it
// with a second one, so a set-up step put between the two would count as a change made by the
// program. The lock test reads back just the info file's bytes instead.
int ExitStatus(int wait_status) {
  // A program that did not exit by itself gives a number below -1000, which no expected status can
  // equal: killed by signal 9 without a core dump, it gives -1009.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
}

// Every entry below the board's folder with what a run could change of it:
// its type and mode, size, bytes, modification and change times.
std::vector<std::string> Snapshot(const Board& board) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
    const std::string path = entry.path().string();
    struct stat status;
    // lstat describes a link itself, so a file swapped for a link to an equal one still shows.
    if (lstat(path.c_str(), &status) != 0) continue;
    // The change time catches a write whose modification time was set back afterwards. The access
    // time is left out because reading the bytes below may move it.
    std::string line =
        path + " mode " + std::to_string(status.st_mode) + " size " +
        std::to_string(status.st_size) + " mtime " + std::to_string(status.st_mtim.tv_sec) + "." +
        std::to_string(status.st_mtim.tv_nsec) + " ctime " + std::to_string(status.st_ctim.tv_sec) +
        "." + std::to_string(status.st_ctim.tv_nsec);
    // Bytes are read from plain files alone: opening a FIFO here would block the test. Read takes
    // a path relative to the board, so the root and the slash after it are cut off.
    if (S_ISREG(status.st_mode))
      line += " bytes " + board.Read(path.substr(board.root().size() + 1));
    entries.push_back(line);
  }
  // Directory iteration has no set order, so two snapshots of an unchanged board compare equal
  // only once sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A `uid` of 0 asks for no other user; callers pass it too when the tests do not run as root.
BatchResult Check(const Board& board, const char* program, std::vector<std::string> env,
                  std::vector<std::string> args, uid_t uid = 0) {
  Batch batch;
  batch.path = program;
  batch.args = std::move(args);
  batch.env = std::move(env);
  // Running inside the board puts a stray file with a relative name where Snapshot finds it.
  batch.cwd = board.root();
  batch.uid = uid;
  return RunBatch(batch);
}

// The form the report gives an owner in: "root (0)" for a user with a name, the bare number for
// one the user database does not know.
std::string OwnerText(uid_t user) {
  const passwd* entry = getpwuid(user);
  const std::string number = std::to_string(user);
  return entry != nullptr ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

TEST(Check, SaysWhereTheBoardFilesAreAndWhatARunWouldSendAndChangesNothing) {
  Board board;
  // Byte 0x81 is a u with diaeresis in CP437 and 0x1B is the escape that would start a screen
  // clear, so the caller line shows both how text is converted and that no raw escape gets out.
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("M\x81LLER\x1b[2J", "LONDON", "", "0"));
  // The lower-case name must be found for C:\MCMAIL\MCMAIL1.INH, and the host path in the report
  // must keep the case on disk.
  board.Write("MCMAIL/mcmail1.inh", "");
  const std::string owner = OwnerText(geteuid());
  struct Case {
    const char* program;
    std::string locale;
    std::string caller;
  };
  // Under UTF-8 the two bytes become the characters CP437 draws for them, C3 BC and the left arrow
  // E2 86 90. Under the C locale, which has neither, they are spelled \x81 and \x1B.
  const Case cases[] = {
      {CallinkPath(), "C.UTF-8",
       "caller: name \"M\xC3\xBCLLER\xE2\x86\x90[2J\" city \"LONDON\" alias \"\" phone \"0\""},
      {CallinkdPath(), "C",
       "caller: name \"M\\x81LLER\\x1B[2J\" city \"LONDON\" alias \"\" phone \"0\""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> before = Snapshot(board);
    std::vector<std::string> env = board.Environment();
    env.push_back("LC_ALL=" + c.locale);
    const std::string& root = board.root();
    std::string expected;
    // The whole output is compared, so a line added to the report, or a changed order, fails here.
    // The 110 bytes are the length LastUserBytes gives a file.
    for (const std::string_view part :
         {std::string_view("last-user file: C:\\MAX\\LASTUS01.BBS (MAX=C:\\MAX, drive C: = "),
          std::string_view(root), std::string_view(" by CALLINK_DRIVE_C): host path "),
          std::string_view(root),
          std::string_view("/MAX/LASTUS01.BBS: plain file, 110 bytes, owner "),
          std::string_view(owner),
          std::string_view(", readable, writable\ninfo file: C:\\MCMAIL\\MCMAIL1.INH "
                           "(MCMAIL=C:\\MCMAIL, drive C: = "),
          std::string_view(root), std::string_view(" by CALLINK_DRIVE_C): host path "),
          std::string_view(root),
          std::string_view("/MCMAIL/mcmail1.inh: plain file, 0 bytes, owner "),
          std::string_view(owner), std::string_view(", readable, writable, lock free\n"),
          std::string_view(c.caller),
          std::string_view("\na run of task 01 would write its record\n")})
      expected += part;
    // The three spellings share one snapshot, taken before the first of them.
    for (const char* check : {"--check", "/C", "/c"}) {
      const BatchResult run = Check(board, c.program, env, {check, "01"});
      EXPECT_EQ(run.output, expected) << c.program << " " << check;
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(ExitStatus(run.status), 0);
    }
    EXPECT_EQ(Snapshot(board), before);
  }
}

// Each mistake of the sysop's table: the status a run would end with under
// CALLINK_FAIL_STATUS=1, the run's own failure line, and the board as it
// was (no file created in the place of a missing one).
TEST(Check, GivesEachMistakeTheStatusAndTheLineARunWouldGiveAndChangesNothing) {
  for (const Mistake& m : kSysopMistakes) {
    // A fresh board for each entry, so that one mistake cannot leak into the next.
    const auto board = SysopMistakeBoard();
    std::vector<std::string> env;
    for (const std::string& entry : m.env) env.push_back(ForSysopBoard(entry, *board));
    // Root passes permission checks, so a mistake that rests on a refused access needs another
    // user. When the tests run without root, the current user will do.
    const uid_t uid = m.unprivileged && geteuid() == 0 ? UnprivilegedUser() : 0;
    const std::vector<std::string> before = Snapshot(*board);
    const BatchResult run = Check(*board, CallinkPath(), env, {"--check", m.task}, uid);
    EXPECT_EQ(ExitStatus(run.status), m.fail_status) << m.what;
    EXPECT_EQ(run.errors, "") << m.what;
    const std::string errors = ForSysopBoard(m.errors, *board);
    // Error text with " [error " is a run that fails; the rest of the table is runs that succeed
    // with a note. The expected line is the run's own with its prefix exchanged: "callink: X
    // [error N]" becomes "a run would fail X [error N]".
    if (errors.find(" [error ") != std::string::npos) {
      const std::string line = "a run would fail " + errors.substr(std::string("callink: ").size());
      EXPECT_NE(run.output.find(line), std::string::npos) << m.what << "\n" << run.output;
      EXPECT_NE(run.output.find("would report error " + std::to_string(m.fail_status)),
                std::string::npos)
          << m.what;
    } else {
      EXPECT_NE(run.output.find("would write its record, with a note on standard error"),
                std::string::npos)
          << m.what << "\n"
          << run.output;
    }
    // An empty caller comes from a last-user file that is not there. The report must say a run
    // would create it, while the snapshot below proves the check did not.
    if (m.errors.find("has an empty caller") != std::string::npos) {
      EXPECT_NE(run.output.find("missing: a run would create it empty"), std::string::npos)
          << m.what;
      EXPECT_NE(run.output.find("(an empty caller)"), std::string::npos) << m.what;
    }
    EXPECT_EQ(Snapshot(*board), before) << m.what;
  }
}

// A FIFO is named, never opened: with no writer an open for reading would
// wait for one. As the info file a run refuses it.
TEST(Check, NamesAFifoWithoutOpeningIt) {
  struct Case {
    const char* fifo;
    int status;
    const char* said;
  };
  // A FIFO as the last-user file is something a run can read, so the status stays 0 and just the
  // caller is unknown. As the info file it gives 68, although CALLINK_FAIL_STATUS is not in this
  // environment.
  const Case cases[] = {
      {"MAX/LASTUS01.BBS", 0, "caller: not read"},
      {"MCMAIL/MCMAIL1.INH", 68, "info file: a run would fail opening the info file"},
  };
  for (const Case& c : cases) {
    Board board;
    board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
    // mkfifo fails on a name that exists, so the plain file makes way first. In the other case it
    // stays, leaving the info file as the one thing wrong.
    if (c.fifo == std::string("MAX/LASTUS01.BBS")) std::filesystem::remove(board.Path(c.fifo));
    ASSERT_EQ(mkfifo(board.Path(c.fifo).c_str(), 0600), 0);
    const std::vector<std::string> before = Snapshot(board);
    const BatchResult run = Check(board, CallinkPath(), board.Environment(), {"--check", "01"});
    EXPECT_EQ(ExitStatus(run.status), c.status) << c.fifo;
    EXPECT_NE(run.output.find(": a FIFO, not opened, owner "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_EQ(Snapshot(board), before);
  }
}

// A lock another process holds is said, with the process when the host
// names it (a process lock), and gives the status of a run that gives up.
TEST(Check, SaysWhoHoldsTheInfoFilesLockWithoutWaitingForIt) {
  Board board;
  board.Write("MAX/LASTUS01.BBS", LastUserBytes("ADA", "LONDON", "", ""));
  board.Write("MCMAIL/MCMAIL1.INH", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The lock is taken in the child because a process lock belongs to the process that sets it and
  // is not inherited over fork. It also makes the holder's number one the test knows.
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(board.Path("MCMAIL/MCMAIL1.INH").c_str(), O_RDWR);
    // Start and length stay 0, which locks the whole file however long it grows.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char byte = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // The lock lasts as long as the child does, so it sleeps until it is killed.
    pause();
    _exit(0);
  }
  char byte = 0;
  // Waiting for the byte keeps the check from starting before the lock is held; 'n' means the
  // child could not get it.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  const BatchResult by_process =
      Check(board, CallinkPath(), board.Environment(), {"--check", "01"});
  kill(holder, SIGKILL);
  // Once the child is reaped its lock is gone, so HoldInfoLock below can take its own.
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // This lock belongs to an open file and not to a process, so the host has no number to give and
  // the report says "another process".
  const int open_file_lock = board.HoldInfoLock();
  const BatchResult by_open_file =
      Check(board, CallinkPath(), board.Environment(), {"--check", "01"});
  close(open_file_lock);
  const BatchResult free = Check(board, CallinkPath(), board.Environment(), {"--check", "01"});
  // The newline after the number keeps a longer one that begins with the same digits from
  // matching.
  EXPECT_NE(by_process.output.find(", lock held by process " + std::to_string(holder) + "\n"),
            std::string::npos)
      << by_process.output;
  for (const BatchResult* run : {&by_process, &by_open_file}) {
    EXPECT_EQ(ExitStatus(run->status), 70) << run->output;
    EXPECT_NE(run->output.find("for the lock and give up while it is held, its record not "
                               "written [error 70]\n"),
              std::string::npos)
        << run->output;
  }
  EXPECT_NE(by_open_file.output.find(", lock held by another process\n"), std::string::npos)
      << by_open_file.output;
  // With both locks released the same board gives 0, so the 70 above came from the lock alone.
  EXPECT_EQ(ExitStatus(free.status), 0) << free.output;
  EXPECT_NE(free.output.find(", lock free\n"), std::string::npos);
  EXPECT_EQ(board.Read("MCMAIL/MCMAIL1.INH"), "");
}

TEST(Check, RefusesArgumentsThatNameNoTask) {
  Board board;
  // No task, a task that is not a number of the accepted form, and one argument too many.
  const std::vector<std::vector<std::string>> cases = {
      {"--check"}, {"--check", "-1"}, {"--check", "01", "02"}};
  for (const auto& args : cases) {
    const BatchResult run = Check(board, CallinkdPath(), board.Environment(), args);
    EXPECT_EQ(ExitStatus(run.status), 2) << args.size();
    EXPECT_EQ(run.output, "");
    // rfind with position 0 looks at the start alone, so the message has to begin with the
    // program's name.
    EXPECT_EQ(run.errors.rfind("callinkd: ", 0), 0U) << run.errors;
    EXPECT_NE(run.errors.find(": --check TASK\n"), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace e2e
