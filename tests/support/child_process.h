#pragma once
// Runs test code in a child process of its own, so that what it changes
// (signal handlers and mask, standard handles, process-wide state) cannot
// disturb the test runner, and waits for it with a deadline.

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

/// How long a child may run before the wait kills it.
inline constexpr int kChildDeadlineMs = 10000;

/// What waits return while the child is still running.
inline constexpr int kStillRunning = -1;

/// Forks a child that runs `body` and exits with its return value; -1 when
/// the fork fails. The body must not return to the test runner's code, so a
/// body that execs or exits never comes back.
pid_t StartInChild(const std::function<int()>& body);

/// Reaps the child if it has ended, without waiting. True and its wait
/// status in `status` when it had.
bool Reaped(pid_t pid, int* status);

/// Waits up to `deadline_ms` for the child to end; past the deadline kills
/// it (SIGKILL) and reaps it. The wait status.
int WaitForChild(pid_t pid, int deadline_ms = kChildDeadlineMs);

/// StartInChild and WaitForChild in one: the child's wait status.
int RunInChild(const std::function<int()>& body, int deadline_ms = kChildDeadlineMs);

/// True when the child exited with `code`.
bool ExitedWith(int wait_status, int code);

/// True when the child was ended by `signal_number`.
bool KilledBy(int wait_status, int signal_number);

/// "exit 0", "signal 9" or "still running", for readable expectations.
std::string DescribeStatus(int wait_status);

}  // namespace test_support
