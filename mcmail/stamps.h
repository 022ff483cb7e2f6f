#pragma once
// The time and date stamps of the info record.

#include <cstddef>
#include <string>

#include "host/clock.h"
#include "system/edition.h"

/// The stamps written over the bytes of `text` from `at` on, which must be
/// there (formats::kTimeStampSize and formats::kDateStampSize of them): the
/// time as hh:mm, rounded to the nearest second (24:00 in the last half
/// second of a day); the date as "mm-dd-yyyy " in the base edition, "dd Mon
/// yyyy" in the German one.
void PutTimeStamp(std::string& text, size_t at, const host::LocalTime& time);
void PutDateStamp(std::string& text, size_t at, const Edition& edition,
                  const host::LocalTime& time);
