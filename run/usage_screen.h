#pragma once
// The usage screen shown when no task number is given, and its key wait.

#include "system/run_state.h"

/// Writes the edition's 16 rows on the run's console and waits for one key.
Status ShowUsageScreen(RunState& run);
