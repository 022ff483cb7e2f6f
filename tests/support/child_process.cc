/*
 * Forks test children, polls them until they end or a deadline kills them, and reads /proc to tell
 * what a live process is doing. StartInChild gives a pid that WaitForChild hands to Reaped again
 * and again; the wait status that results goes to ExitedWith, KilledBy or DescribeStatus, which
 * rule out kStillRunning before they use the wait macros. The /proc queries are snapshots, so one
 * that should come true later is repeated through WaitUntil.
 */
#include "tests/support/child_process.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

// Most children end within a millisecond: the polls start short and grow,
// so a quick child is noticed at once and a slow one costs little CPU.
constexpr long kFirstPollNs = 50L * 1000;
constexpr long kLongestPollNs = 5L * 1000 * 1000;
constexpr auto kConditionPoll = std::chrono::milliseconds(2);

std::string ProcPath(pid_t pid, const std::string& entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Whether /proc shows the process in `state` (one letter).
bool InState(pid_t pid, char state) {
  std::ifstream stat_file(ProcPath(pid, "stat"));
  std::stringstream text;
  text << stat_file.rdbuf();
  // The state follows the command name, which is in parentheses and may
  // hold anything, spaces and parentheses among it.
  const std::string line = text.str();
  // The last parenthesis closes the name: in "7 (a) b) S 1" the search skips the one after a, and
  // the four characters compared are ") S ".
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos &&
         line.compare(name_end, 4, std::string(") ") + state + " ") == 0;
}

}  // namespace

pid_t StartInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and stream flushing inherited from the test runner, so output
  // buffered before the fork is not written twice.
  if (pid == 0) _exit(body());
  return pid;
}

bool Reaped(pid_t pid, int* status, rusage* usage) {
  pid_t got;
  do {
    got = wait4(pid, status, WNOHANG, usage);
  } while (got < 0 && errno == EINTR);
  return got == pid;
}

int WaitForChild(pid_t pid, int deadline_ms) {
  int status = kStillRunning;
  // A failed fork gives -1, which wait4 would take to mean any child of the test runner.
  if (pid <= 0) return status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  long poll_ns = kFirstPollNs;
  while (!Reaped(pid, &status)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // A child that ends just before this signal is still unreaped and keeps its pid, so no other
      // process can be hit and waitpid gives the child's own status.
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    const timespec pause = {0, poll_ns};
    nanosleep(&pause, nullptr);
    // The pauses double from 50 microseconds to 3.2 milliseconds, then stay at 5, as the next
    // doubling would give 6.4.
    poll_ns = std::min(poll_ns * 2, kLongestPollNs);
  }
  return status;
}

int RunInChild(const std::function<int()>& body, int deadline_ms) {
  return WaitForChild(StartInChild(body), deadline_ms);
}

bool ExitedWith(int wait_status, int code) {
  return wait_status != kStillRunning && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

bool KilledBy(int wait_status, int signal_number) {
  return wait_status != kStillRunning && WIFSIGNALED(wait_status) &&
         WTERMSIG(wait_status) == signal_number;
}

std::string DescribeStatus(int wait_status) {
  if (wait_status == kStillRunning) return "still running";
  if (WIFEXITED(wait_status)) return "exit " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal " + std::to_string(WTERMSIG(wait_status));
  return "status " + std::to_string(wait_status);
}

bool WaitUntil(const std::function<bool()>& condition, int deadline_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kConditionPoll);
  }
  return true;
}

bool HasOpen(pid_t pid, const std::string& path) {
  // The links in /proc hold resolved paths, so the wanted path is resolved too. A file that does
  // not exist yet gives false, which lets a caller poll until it is created.
  char* wanted = realpath(path.c_str(), nullptr);
  if (wanted == nullptr) return false;
  const std::string fd_dir = ProcPath(pid, "fd");
  bool found = false;
  if (DIR* dir = opendir(fd_dir.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      char target[4096];
      const std::string link = fd_dir + "/" + entry->d_name;
      // readlink adds no terminator, so n bounds the text; "." and ".." are not links and fail
      // with a negative n.
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted) found = true;
    }
    closedir(dir);
  }
  free(wanted);
  return found;
}

bool Asleep(pid_t pid) { return InState(pid, 'S'); }

bool Stopped(pid_t pid) { return InState(pid, 'T'); }

bool WaitsWithOpen(pid_t pid, const std::string& path) { return HasOpen(pid, path) && Asleep(pid); }

bool SignalPending(pid_t pid, int signal_number) {
  std::ifstream status(ProcPath(pid, "status"));
  // The masks are hexadecimal with signal 1 in the lowest bit, so signal 10 is tested as 200.
  // SigPnd covers the thread and ShdPnd the whole process.
  const unsigned long long bit = 1ULL << (signal_number - 1);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    }
  }
  return false;
}

}  // namespace test_support
