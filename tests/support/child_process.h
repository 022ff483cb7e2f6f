#pragma once
// Runs test code in a child process of its own, so that what it changes
// (signal handlers and mask, standard handles, process-wide state) cannot
// disturb the test runner, and waits for it with a deadline.

#include <sys/types.h>

#include <functional>
#include <string>

struct rusage;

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
/// status in `status` (and, when asked, the resources it used in `usage`)
/// when it had.
bool Reaped(pid_t pid, int* status, rusage* usage = nullptr);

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

/// How long WaitUntil looks before it gives up.
inline constexpr int kConditionDeadlineMs = 10000;

/// Looks every couple of milliseconds until `condition` holds, up to
/// `deadline_ms`: whether it came to hold. Tests wait for what a child does
/// this way, never for a fixed time.
bool WaitUntil(const std::function<bool()>& condition, int deadline_ms = kConditionDeadlineMs);

/// Whether the process has the file at `path` open (as /proc shows it).
bool HasOpen(pid_t pid, const std::string& path);

/// Whether the process is asleep in a wait of its own: a sleep, a poll, a
/// read that blocks.
bool Asleep(pid_t pid);

/// Whether the process is stopped (job control, SIGSTOP).
bool Stopped(pid_t pid);

/// Asleep with the file at `path` open: a run waiting for the lock on that
/// file, or for bytes from it.
bool WaitsWithOpen(pid_t pid, const std::string& path);

/// Whether a signal sent to the process still waits to be delivered.
bool SignalPending(pid_t pid, int signal_number);

}  // namespace test_support
