#pragma once
// The text of a failure report.

#include <cstdint>
#include <string>

#include "system/edition.h"

/// The report's bytes, from the opening line end to the closing one: the
/// error text, where it happened (German edition: the line of the run) and
/// the address, segment:offset.
std::string ReportText(const Edition& edition, int error_number, int line, uint16_t segment,
                       uint16_t offset);
