#include "tests/support/child_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace test_support {
namespace {

// Most children end within a millisecond: the polls start short and grow,
// so a quick child is noticed at once and a slow one costs little CPU.
constexpr long kFirstPollNs = 50L * 1000;
constexpr long kLongestPollNs = 5L * 1000 * 1000;

}  // namespace

pid_t StartInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

bool Reaped(pid_t pid, int* status) {
  pid_t got;
  do {
    got = waitpid(pid, status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  return got == pid;
}

int WaitForChild(pid_t pid, int deadline_ms) {
  int status = kStillRunning;
  if (pid <= 0) return status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  long poll_ns = kFirstPollNs;
  while (!Reaped(pid, &status)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    const timespec pause = {0, poll_ns};
    nanosleep(&pause, nullptr);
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

}  // namespace test_support
