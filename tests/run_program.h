#pragma once
// Runs a program with standard input and output redirected to files, the
// way a BBS runs it unattended after a call.

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct Batch {
  std::string path;
  std::vector<std::string> args;  // argv[1] onwards
  std::vector<std::string> env;   // the whole environment
  std::string stdin_path = "/dev/null";
  std::string cwd;  // empty: the test's own working directory
  uid_t uid = 0;    // non-zero: run as this user (and its group) when root
  // >= 0: the largest file, in bytes, the program may write (RLIMIT_FSIZE).
  long long file_size_limit = -1;
  // >= 0: the most memory, in bytes, the program may have for its data
  // (RLIMIT_DATA).
  long long memory_limit = -1;
  // >= 0: the most descriptors the program may have open (RLIMIT_NOFILE);
  // the child's descriptors above the standard three are closed first.
  long long open_files_limit = -1;
};

struct BatchResult {
  int status = -1;     // wait status
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

/// Starts the program; the caller waits with FinishBatch. Standard error
/// goes to `error_path`, or is left as it is when that is empty.
pid_t StartBatch(const Batch& batch, const std::string& output_path,
                 const std::string& error_path = "");

/// Waits for a started program (killing it after `deadline_ms`).
int FinishBatch(pid_t pid, int deadline_ms = 20000);

/// Runs a program to its end and collects its standard output and error.
/// A run as another user runs a copy of the program in a folder that user
/// can reach, wherever the build tree is.
BatchResult RunBatch(const Batch& batch, int deadline_ms = 20000);

/// A user that is not root, for runs that must meet permission checks.
uid_t UnprivilegedUser();

}  // namespace e2e
