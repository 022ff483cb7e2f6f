#pragma once
// The 202-byte info record of each edition.

#include <string>

#include "host/clock.h"
#include "system/break_watch.h"
#include "system/caller_fields.h"
#include "system/edition.h"
#include "system/result.h"

/// The whole record for the cleaned fields, stamped with one clock reading.
/// Checks `watch` for a break between its pieces (German edition) and gives
/// it back.
Result<std::string> BuildInfoRecord(const Edition& edition, BreakWatch& watch,
                                    const CallerFields& cleaned, const host::LocalTime& time);
