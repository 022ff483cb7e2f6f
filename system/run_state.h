#pragma once
// What one run owns from its start to its end, handed down to its steps:
// the edition, the settings its environment makes, the terminal and the
// console on it, the files it holds open, the German break watch, the task
// and its two board files, and what the end of the run reports. The program
// keeps one on the stack of its entry; nothing of it is process-wide. (What
// a signal handler or the new-handler must reach is kept beside that
// handler: host/signals.h lists it.)

#include <optional>
#include <string>
#include <string_view>

#include "system/break_watch.h"
#include "system/console.h"
#include "system/diagnostic.h"
#include "system/edition.h"
#include "system/open_files.h"
#include "system/settings.h"
#include "system/terminal_device.h"

/// What the end of the run will say besides the failure it ends with.
struct RunReport {
  // The line a failure report names (German edition: 0 before the caller
  // summary's clear screen, 1 from there on).
  int line = 0;
  std::string stderr_lines;  // written once the terminal is given back
  bool warned = false;       // the record is written, probably not as meant
};

struct RunState {
  explicit RunState(const Edition& run_edition) : edition(run_edition) {}
  RunState(const RunState&) = delete;  // the board files, open files and failures point into it
  RunState& operator=(const RunState&) = delete;

  const Edition& edition;
  Settings settings;  // the board files found point into it until the end
  std::optional<TerminalDevice> device;
  Console console;
  OpenFiles open_files;
  BreakWatch watch;
  std::string task;  // the board files and their report name it
  BoardFile last_user;
  BoardFile info_file;
  RunReport report;
};

/// A line for standard error, written when the run ends, after the
/// terminal is given back. `warns`: the record is written but probably not
/// as meant, so with the fail status on a run that ends normally exits with
/// errors::kWarnedStatus.
void NoteOnStderr(RunReport& report, std::string_view line, bool warns);
