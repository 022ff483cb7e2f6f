#pragma once
// The four labelled lines that show the caller about to be reported.

#include "system/caller_fields.h"
#include "system/run_state.h"

/// On the run's console. German edition: clears first and places each line;
/// base edition: writes from where the cursor stands. Yellow on blue, left
/// in force.
Status ShowCallerSummary(RunState& run, const CallerFields& fields);
