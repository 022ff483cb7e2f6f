#pragma once
// What the environment sets for a run, read once at its start. The values
// point into the environment, which lives as long as the run.

#include <span>
#include <string>
#include <string_view>

#include "system/drives.h"

/// How long a run waits for another run's lock on the info file.
inline constexpr int kLockWaitMs = 10000;
/// A last-user file that is a FIFO or another stream is read as its writer
/// sends it, for this long from the open at most: what has arrived by then
/// is what the file holds.
inline constexpr int kStreamDeadlineMs = 10000;

struct Settings {
  std::string_view last_user_folder{};  // MAX: where the last-user files are
  std::string_view info_folder{};       // MCMAIL: where the info files are
  DriveMap drives;
  std::string_view printer{};  // the printer echo's path; empty: the default device
  bool monochrome = false;     // NO_COLOR set and not empty
  bool fail_status = false;    // a failure report sets the exit status
  bool dumb_terminal = false;  // TERM=dumb: no escape sequences
  // The two waits; only a test build lets the environment shorten them.
  int lock_wait_ms = kLockWaitMs;
  int stream_deadline_ms = kStreamDeadlineMs;
};

/// The settings of `environment` (entries "NAME=value" in their stored
/// order; of two entries of a name the first counts).
Settings ReadSettings(std::span<const std::string_view> environment);
