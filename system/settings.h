#pragma once
// What the environment sets for a run, read once at its start. The values
// point into the environment, which lives as long as the run.

#include <span>
#include <string>
#include <string_view>

#include "system/drives.h"

struct Settings {
  std::string_view last_user_folder{};  // MAX: where the last-user files are
  std::string_view info_folder{};       // MCMAIL: where the info files are
  DriveMap drives;
  std::string_view printer{};  // the printer echo's path; empty: the default device
  bool monochrome = false;     // NO_COLOR set and not empty
  bool fail_status = false;    // a failure report sets the exit status
  bool dumb_terminal = false;  // TERM=dumb: no escape sequences
};

/// The settings of `environment` (entries "NAME=value" in their stored
/// order; of two entries of a name the first counts).
Settings ReadSettings(std::span<const std::string_view> environment);
