#pragma once
// --check TASK: a set-up looked over without writing a record. The task's
// board files are found as a run finds them and each is said in one line:
// where it is, what it is, who owns it, what this user may do with it and,
// for the info file, whether its lock can be taken now; then the caller a
// run would send and what the run would end with. Nothing is created,
// written or waited for: a FIFO or a device is named, not opened, and the
// info file's lock is taken and let go at once.

#include <string>
#include <string_view>

#include "mcmail/record_listing.h"
#include "system/edition.h"
#include "system/settings.h"

/// What a check says and the status it ends with.
struct CheckAnswer {
  std::string out;  // standard output
  int status = 0;
};

/// Checks the board files of the task `task_argument` names, as a run
/// given it under `settings` would find them. The status is the one that
/// run would end with under CALLINK_FAIL_STATUS=1: 0, the error number of
/// its report, or errors::kWarnedStatus for a run that would leave a note.
CheckAnswer CheckTask(const Edition& edition, const Settings& settings,
                      std::string_view task_argument, ShownEncoding encoding);

/// Checks the task that the arguments after --check (argv[2] on) name, under
/// the process's environment, on standard output; a usage error goes to
/// standard error. Gives back the exit status (2 for a usage error).
int CheckBoard(const Edition& edition, int argc, const char* const* argv);
