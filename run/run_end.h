#pragma once
// The ways a run ends: after a break, with a failure report, or normally.
// Each closes every open file, shows the key prompt where it belongs, gives
// the terminal back and says what the exit status is; the program's entry
// then ends the process with it.

#include <cstdint>

#include "system/edition.h"
#include "system/result.h"
#include "system/run_state.h"

/// Ends `run` as `ended` says: normally when Ok(); after a break
/// ("*Break*", German "*Unterbrochen*", status 0 whatever the fail status
/// says); else with the failure's report. Returns the exit status: 0, or
/// with the fail status on the error number of the run's first report (or
/// errors::kWarnedStatus after a warning note).
int FinishRun(RunState& run, const Status& ended);

/// A failure before the run could start (terminal or signals could not be
/// set up): writes the message alone, no prompt. Returns the status, 0.
int FailStartup(const Edition& edition, uint16_t message);

/// No memory for the program's working storage at all: the lowest-level
/// start-up failure. Writes its message; returns the status, 255.
int FailLowestLevel(const Edition& edition);
