#pragma once
// The time and date stamps of the info record.

#include <cstddef>
#include <string>

#include "host/clock.h"
#include "system/edition.h"

/// hh:mm:ss, rounded to the nearest second; 24:00:00 in the last half second
/// of a day.
std::string TimeText(const host::LocalTime& time);

/// mm-dd-yyyy.
std::string DateText(const host::LocalTime& time);

/// hh:mm, 5 bytes.
std::string TimeStamp(const host::LocalTime& time);

/// formats::kDateStampSize bytes: base "mm-dd-yyyy ", German "dd Mon yyyy".
std::string DateStamp(const Edition& edition, const host::LocalTime& time);

/// The stamps written over the bytes of `text` from `at` on, which must be
/// there (formats::kTimeStampSize and formats::kDateStampSize of them).
void PutTimeStamp(std::string& text, size_t at, const host::LocalTime& time);
void PutDateStamp(std::string& text, size_t at, const Edition& edition,
                  const host::LocalTime& time);
