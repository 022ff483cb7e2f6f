/*
 * Takes a run from its command line to its exit status. Program answers options, reads the
 * settings, sets up the console and hands over to RunSteps, which reads the caller, shows and
 * cleans the fields and appends a record to the info file. One RunState carries the settings,
 * console, open files and report through all of it. A step that fails or meets a break returns a
 * Status that is not Ok; it is passed up at once, and FinishRun turns it into the ending.
 */
#include "run/run_sequence.h"

#include <optional>
#include <string>

#include "caller/clean_up.h"
#include "caller/last_user.h"
#include "caller/summary.h"
#include "host/clock.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/signals.h"
#include "host/standard_handles.h"
#include "host/terminal.h"
#include "mcmail/info_file.h"
#include "mcmail/info_record.h"
#include "run/options.h"
#include "run/run_end.h"
#include "run/task_number.h"
#include "run/usage_screen.h"
#include "system/break_watch.h"
#include "system/console.h"
#include "system/diagnostic.h"
#include "system/formats.h"
#include "system/messages.h"
#include "system/open_files.h"
#include "system/run_state.h"
#include "system/settings.h"
#include "system/terminal_device.h"

namespace {

Status PrepareScreen(RunState& run) {
  Console& console = run.console;
  if (run.edition.steps.clear_before_colours) {
    if (Status cleared = CheckedClearScreen(console); !cleared.Ok()) return cleared;
  }
  // Set before the last clear, so that clear runs with the plain colours already in force; the
  // edition's flag only adds an earlier one.
  if (Status set = CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background);
      !set.Ok())
    return set;
  return CheckedClearScreen(console);
}

// Cleans and shows the caller read in the edition's order; the fields
// become the ones the record gets.
Status ShowAndClean(RunState& run, CallerFields& fields) {
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  // With placeholders the fields change before they are shown, so screen and record get the same
  // values. Otherwise the summary shows them as read, and only the record gets the compacted ones.
  if (run.edition.steps.placeholders) {
    ApplyPlaceholders(fields);
    if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
    return ShowCallerSummary(run, fields);
  }
  if (Status shown = ShowCallerSummary(run, fields); !shown.Ok()) return shown;
  CompactFields(fields);
  return {};
}

Status AppendRecord(RunState& run, const CallerFields& cleaned) {
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  const Result<OpenFile*> opened = OpenInfoFile(run);
  if (!opened.Ok()) return opened.Ended();
  // Not closed here: RunSteps closes it after a good write, and FinishRun closes what a break or
  // failure leaves open.
  OpenFile& info = *opened.Value();
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  const std::string record = BuildInfoRecord(run.edition, cleaned, host::ReadLocalTime());
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  return WriteToFile(info, record, FailSite::kWriteInfo);
}

// Terminal, signals and the console; false when they cannot be set up, which
// ends the program before its first step.
bool StartConsole(RunState& run) {
  const Edition& edition = run.edition;
  const bool input_is_terminal = host::StdinIsTerminal();
  const bool output_is_terminal = host::StdoutIsTerminal();
  // One terminal end is enough: with output sent to a file but a keyboard as input, job control
  // still gets its care.
  const host::TerminalCare care = input_is_terminal || output_is_terminal
                                      ? host::TerminalCare::kJobControl
                                      : host::TerminalCare::kNone;
  if (!host::InstallSignals(edition.steps.break_watch, care) ||
      (input_is_terminal && !host::StartTerminal()) ||
      (output_is_terminal && !host::WatchResizes()))
    return false;

  // These sizes stand when output is redirected, as no terminal is then asked.
  int width = host::kDosScreenWidth;
  int height = host::kDosScreenHeight;
  if (output_is_terminal) {
    host::TerminalSize(&width, &height);
    host::SetDumbTerminal(run.settings.dumb_terminal);
  }
  // The device must exist before ConsoleInit, which is given its address inside run.
  run.device.emplace(input_is_terminal, output_is_terminal, std::string(run.settings.printer),
                     run.settings.monochrome, run.settings.dumb_terminal);
  Console& console = run.console;
  ConsoleInit(console, width, height, !output_is_terminal, &*run.device);
  console.input_redirected = !input_is_terminal;
  if (edition.steps.break_watch)
    InstallBreakWatch(run.watch, console,
                      {host::TakeBreakSignal, host::TakeHoldSignal, host::TakePrinterSignal},
                      run.device->Keyboard());
  run.watch.screen = &console;
  return true;
}

// The steps of a run (the usage screen when no task is given): what ends
// it comes back up.
Status RunSteps(RunState& run, int argc, const char* const* argv) {
  if (Status prepared = PrepareScreen(run); !prepared.Ok()) return prepared;
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  run.task = TaskNumber(host::CommandTail(argc, argv));
  // Without a task the usage screen is the whole run: no caller is read and no record written.
  if (run.task.empty()) return ShowUsageScreen(run);

  Result<CallerFields> caller = ReadCallerFields(run);
  if (!caller.Ok()) return caller.Ended();
  // Changes the caller's fields in place, so it has to come before AppendRecord, which builds the
  // record from them.
  if (Status shown = ShowAndClean(run, caller.Value()); !shown.Ok()) return shown;
  if (Status appended = AppendRecord(run, caller.Value()); !appended.Ok()) return appended;
  if (Status set =
          CheckedSetColours(run.console, kPlainColours.foreground, kPlainColours.background);
      !set.Ok())
    return set;
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  // A failure to close becomes the run's result, so FinishRun reports it like any failed step.
  return CloseAllFiles(run.open_files);
}

// The whole program but the exit: gives back the status it ends with.
int Program(RunState& run, int argc, const char* const* argv) {
  const Edition& edition = run.edition;
  // Returns only when the first argument is no option; otherwise the process ends here, before the
  // terminal is touched.
  HandleOptions(edition, argc, argv);
  // Has to precede StartConsole, which takes the printer, monochrome and dumb terminal settings
  // from it.
  run.settings = ReadSettings(host::EnvironmentEntries());
  // Before any board file: the zone's files are not read while the info
  // file is held.
  if (const host::ZoneLoad zone = host::LoadTimeZone(); !zone.loaded)
    NoteOnStderr(run.report, ZoneNote(edition, zone), true);
  if (!StartConsole(run)) return FailStartup(edition, messages::kInitializationError);
  // Noted only once the console is set up, because running out of memory from here on goes through
  // FinishRun, which writes to it.
  NoteRunStage(RunStage::kRunning);
  const Status ended = RunSteps(run, argc, argv);
  // Noted before FinishRun, so that an allocation failing inside it does not start a second
  // FinishRun.
  NoteRunStage(RunStage::kEnding);
  return FinishRun(run, ended);
}

}  // namespace

void RunProgram(const Edition& edition, int argc, const char* const* argv) {
  // Never destroyed: the process ends here, the terminal given back.
  RunState run(edition);
  // The handler keeps the address of run, which stays valid because the process exits before this
  // function returns.
  EndRunWhenMemoryRunsOut(run);
  host::ExitProcess(Program(run, argc, argv));
}
