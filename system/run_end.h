#pragma once
// The ways a run ends: a failure report, a break, or the normal end. Each
// closes every open file, shows the key prompt where it belongs and ends the
// program with its status.

#include <cstdint>
#include <string_view>

#include "system/edition.h"
#include "system/errors.h"
#include "system/result.h"

struct BoardFile;
struct Console;

/// Ties the ways out to the run: the edition and the console it reports
/// through. Called once by the run before its first step.
void InstallFailurePath(const Edition& edition, Console& console);

/// With `on`, a run that ends with a failure report exits with the error
/// number of its first report instead of 0; start-up failures keep theirs.
void SetFailStatus(bool on);

/// Tells the report which line of the run the steps are in (German edition:
/// 0 before the caller summary's clear screen, 1 from there on).
void SetReportLine(int line);

/// The board file the steps are busy with from now on (null: none): a
/// failure report's line on standard error names it. The run keeps it.
void SetBoardFile(const BoardFile* file);

/// A line for standard error, written when the run ends, after the
/// terminal is given back. `warns`: the record is written but probably not
/// as meant, so with the fail status on a run that ends normally exits with
/// errors::kWarnedStatus.
void NoteOnStderr(std::string_view line, bool warns);

/// True once the run is on its way out: nothing may hold or break it then.
bool RunEnding();

/// Ends the run with the failure report for `error_number`. Does not return.
[[noreturn]] void Fail(int error_number, FailSite site);

/// Ends the run with the failure report a step gave back, or after its
/// break.
[[noreturn]] void Fail(const Failure& failure);

/// Ends the run after a break: "*Break*" (German "*Unterbrochen*"), files
/// closed, the key prompt, status 0 whatever the fail status says.
[[noreturn]] void EndOnBreak();

/// Ends the run normally: files closed, terminal given back, status 0.
[[noreturn]] void EndRun();

/// A failure before the run could start (terminal or signals could not be
/// set up): the message alone, no prompt, status 0.
[[noreturn]] void FailStartup(const Edition& edition, uint16_t message);

/// No memory for the program's working storage at all: the lowest-level
/// start-up failure, the one that ends with status 255.
[[noreturn]] void FailLowestLevel(const Edition& edition);

/// How the process ends; tests replace it to stay alive. The default exits.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);
