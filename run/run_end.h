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
/// says); else with the failure's report and its line on standard error. Returns the exit status:
/// 0, or with the fail status on the error number of the run's first report (or
/// errors::kWarnedStatus after a warning note).
int FinishRun(RunState& run, const Status& ended);

/// A failure before the run could start (terminal or signals could not be
/// set up): writes the message alone, no prompt. Returns the status, 0.
int FailStartup(const Edition& edition, uint16_t message);

/// No memory for the program's working storage at all: the lowest-level
/// start-up failure. Writes its message; returns the status, 255.
int FailLowestLevel(const Edition& edition);

/// How far a run has got: what an allocation that finds no memory ends it
/// with. Starting: the lowest-level failure. Running: the failure report of
/// errors::kOutOfMemory, as any failed step ends it. Ending: the report is
/// under way and cannot be made again, so only standard error hears of it.
enum class RunStage { kStarting, kRunning, kEnding };

/// Installs the new-handler (std::set_new_handler) that ends `run` from
/// where it stood when an allocation finds no memory, as the stage noted
/// last says (kStarting until NoteRunStage): nothing is thrown or unwound.
/// The program's entry calls it before anything is allocated.
void EndRunWhenMemoryRunsOut(RunState& run);

/// Notes how far the run the new-handler ends has got.
void NoteRunStage(RunStage stage);
