#pragma once
// Reads the four caller fields from the start of a task's last-user file.

#include <span>
#include <string>
#include <string_view>

#include "caller/caller_fields.h"
#include "run/edition.h"

/// <MAX>\Lastus<task number>.Bbs, composed byte for byte.
std::string LastUserPath(std::span<const std::string_view> environment,
                         std::string_view task_number);

/// Opens the file (creating it empty when missing), reads 36, 36, 21 and 17
/// bytes and closes it. Any refusal ends the run with its failure report.
CallerFields ReadCallerFields(const Edition& edition, std::span<const std::string_view> environment,
                              std::string_view task_number);
