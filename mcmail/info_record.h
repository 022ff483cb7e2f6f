#pragma once
// The 202-byte info record of each edition.

#include <string>

#include "host/clock.h"
#include "system/caller_fields.h"
#include "system/edition.h"

/// The whole record for the cleaned fields, stamped with one clock reading.
std::string BuildInfoRecord(const Edition& edition, const CallerFields& cleaned,
                            const host::LocalTime& time);
