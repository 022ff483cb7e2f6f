// Both programs in a real terminal meeting real signals: every signal that
// ends a process gives the terminal back first and still ends it as that
// signal would; a signal the parent set to be ignored stays ignored; each
// Ctrl+PrtSc stand-in toggles the German edition's printer echo once.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/ending_signals.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

// Long enough for a program that wrongly acted on a signal to show it.
constexpr int kStillWaitingMs = 300;

struct Program {
  const char* name;
  const char* path;
  bool german;
};

const Program kBase = {"Base", CallinkPath(), false};
const Program kGerman = {"German", CallinkdPath(), true};

// Until the usage screen's last line is drawn: the program set its terminal
// and its signal handlers up before it drew, and now waits for a key.
bool WaitsOnTheUsageScreen(PtyScreen& screen) { return screen.WaitForText("ENTER"); }

// The crash signals would otherwise leave core files behind.
void NoCoreFiles() {
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}

struct EndingCase {
  Program program;
  int signal_number;
};

std::vector<EndingCase> EndingCases() {
  std::vector<EndingCase> cases;
  for (const Program& program : {kBase, kGerman})
    for (int signal_number : EndingSignals(program.german))
      cases.push_back({program, signal_number});
  return cases;
}

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.program.name << " edition, " << SignalName(c.signal_number);
}

class EndingSignal : public testing::TestWithParam<EndingCase> {
 protected:
  static void SetUpTestSuite() { NoCoreFiles(); }
};

// The usage screen waits for a key with the terminal in raw mode, colours
// set and the cursor hidden; the signal must undo all of that.
TEST_P(EndingSignal, GivesTheTerminalBackThenEndsTheProgram) {
  const EndingCase& c = GetParam();
  Launch launch;
  launch.path = c.program.path;
  PtyScreen screen(launch);
  ASSERT_EQ(screen.error(), "");
  ASSERT_TRUE(WaitsOnTheUsageScreen(screen));
  ASSERT_TRUE(screen.Running());
  ASSERT_FALSE(SameModes(screen.Modes(), screen.ModesAtStart())) << "not in raw mode";

  screen.Signal(c.signal_number);
  EXPECT_EQ(DescribeStatus(screen.WaitExit()), "signal " + std::to_string(c.signal_number));
  EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart()));
  EXPECT_TRUE(screen.PenIsReset());
  EXPECT_TRUE(screen.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(BothEditions, EndingSignal, testing::ValuesIn(EndingCases()),
                         [](const testing::TestParamInfo<EndingCase>& info) {
                           return std::string(info.param.program.name) + "_" +
                                  SignalName(info.param.signal_number);
                         });

// As under nohup: a hang-up ignored by the parent does not end the wait.
TEST(IgnoredAtStart, AHangUpDoesNotEndEitherProgram) {
  for (const Program& program : {kBase, kGerman}) {
    SCOPED_TRACE(program.name);
    Launch launch;
    launch.path = program.path;
    launch.ignored_signals = {SIGHUP};
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    ASSERT_TRUE(WaitsOnTheUsageScreen(screen));
    screen.Signal(SIGHUP);
    screen.PumpFor(kStillWaitingMs);
    ASSERT_TRUE(screen.Running()) << "the hang-up ended the program";
    ASSERT_TRUE(screen.Send("x"));
    EXPECT_EQ(DescribeStatus(screen.WaitExit()), "exit 0");
    EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart()));
  }
}

// A German run for task 01 that is held waiting for the info file's lock,
// which the test holds, with standard input a pipe the test writes to.
class WaitingRun {
 public:
  explicit WaitingRun(const std::vector<int>& ignored_signals) {
    board_.Write("MAX/LASTUS01.BBS", LastUserBytes("JOHN DOE", "ROME", "JD", "555-0100"));
    lock_ = open(InfoPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(lock_, F_OFD_SETLK, &whole), 0);
    EXPECT_EQ(pipe2(input_, O_CLOEXEC), 0);

    Launch launch;
    launch.path = CallinkdPath();
    launch.args = {"01"};
    launch.env = board_.Environment();
    launch.env.push_back("CALLINK_PRINTER=" + PrinterPath());
    launch.stdin_fd = input_[0];
    launch.ignored_signals = ignored_signals;
    screen_ = std::make_unique<PtyScreen>(launch);
    close(input_[0]);
  }
  ~WaitingRun() {
    if (lock_ >= 0) close(lock_);
    close(input_[1]);
  }
  WaitingRun(const WaitingRun&) = delete;
  WaitingRun& operator=(const WaitingRun&) = delete;

  PtyScreen& screen() { return *screen_; }
  const Board& board() const { return board_; }
  std::string InfoPath() const { return board_.Path("MCMAIL/MCMAIL1.INH"); }
  std::string PrinterPath() const { return board_.Path("printer"); }

  /// True once the run has opened the info file and is waiting for its lock.
  bool Waiting() {
    return test_support::WaitUntil(
        [this] { return test_support::HasOpen(screen_->pid(), InfoPath()); });
  }

  /// Sends a signal and waits until the program has taken it.
  bool Deliver(int signal_number) {
    screen_->Signal(signal_number);
    return test_support::WaitUntil(
        [&] { return !test_support::SignalPending(screen_->pid(), signal_number); });
  }

  /// True once the screen shows the caller: drawn when a hold begins.
  bool ShowsCaller() {
    return screen_->PumpUntil(
        [this] { return screen_->RowText(1).find("JOHN DOE") != std::string::npos; });
  }

  bool Type(const char* byte) { return write(input_[1], byte, 1) == 1; }

  void ReleaseLock() {
    close(lock_);
    lock_ = -1;
  }

 private:
  Board board_;
  int lock_ = -1;
  int input_[2] = {-1, -1};
  std::unique_ptr<PtyScreen> screen_;
};

// The German edition leaves Ctrl+Break and the hold alone when its parent
// set them to be ignored (a background job): the waiting run goes on to
// write its record.
TEST(IgnoredAtStart, GermanBreakKeysIgnoredByTheParentStayIgnored) {
  for (int signal_number : {SIGINT, SIGTSTP}) {
    SCOPED_TRACE(SignalName(signal_number));
    WaitingRun run({signal_number});
    ASSERT_EQ(run.screen().error(), "");
    ASSERT_TRUE(run.Waiting());
    ASSERT_TRUE(run.Deliver(signal_number));
    run.screen().PumpFor(kStillWaitingMs);
    run.ReleaseLock();
    EXPECT_EQ(DescribeStatus(run.screen().WaitExit()), "exit 0");
    EXPECT_EQ(FileContents(run.InfoPath()).size(), kRecord);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(run.screen().RowText(row).find("Unterbrochen"), std::string::npos) << row;
  }
}

// Printer signals that all arrive while the run is held, before the next
// check, toggle the echo once each: an even number leaves it off. The break
// that follows shows whether the echo is on.
TEST(PrinterEcho, EachSignalTogglesTheEchoOnce) {
  for (int presses : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(presses) + " presses");
    WaitingRun run({});
    ASSERT_EQ(run.screen().error(), "");
    ASSERT_TRUE(run.Waiting());
    ASSERT_TRUE(run.Deliver(SIGTSTP));
    ASSERT_TRUE(run.ShowsCaller()) << "the run is not held";
    for (int press = 0; press < presses; ++press) ASSERT_TRUE(run.Deliver(SIGUSR1));
    ASSERT_TRUE(run.Deliver(SIGINT));
    ASSERT_TRUE(run.Type("x"));  // ends the hold
    EXPECT_EQ(DescribeStatus(run.screen().WaitExit()), "exit 0");
    EXPECT_EQ(FileContents(run.InfoPath()).size(), 0U);
    const std::string printed = FileContents(run.PrinterPath());
    EXPECT_EQ(printed, presses % 2 == 1 ? "*Unterbrochen*" : "");
  }
}

}  // namespace
}  // namespace e2e
