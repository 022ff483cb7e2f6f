#pragma once
// The four labelled lines that show the caller about to be reported.

#include "system/caller_fields.h"
#include "system/console.h"
#include "system/edition.h"

/// German edition: clears first and places each line; base edition: writes
/// from where the cursor stands. Yellow on blue, left in force.
Status ShowCallerSummary(const Edition& edition, Console& console, const CallerFields& fields);
