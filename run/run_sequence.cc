#include "run/run_sequence.h"

#include <new>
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
#include "run/task_number.h"
#include "run/usage_screen.h"
#include "system/break_watch.h"
#include "system/console.h"
#include "system/diagnostic.h"
#include "system/formats.h"
#include "system/messages.h"
#include "system/open_files.h"
#include "system/run_end.h"
#include "system/settings.h"
#include "system/terminal_device.h"

namespace {

// What one run owns from its start to its end, passed down explicitly: its
// edition, the settings its environment makes, the terminal and the console
// on it, and the board files a failure report may name until the run ends.
// (The open files, the break watch and the report's state are still the
// system layer's own; the signal handlers' state stays in host/.)
struct Run {
  const Edition& edition;
  Settings settings;  // the board files found point into it until the end
  std::optional<TerminalDevice> device;
  Console console;
  std::string task;  // the board files and their report name it
  BoardFile last_user;
  BoardFile info_file;
};

Status PrepareScreen(const Edition& edition, Console& console) {
  if (edition.steps.clear_before_colours) {
    if (Status cleared = CheckedClearScreen(console); !cleared.Ok()) return cleared;
  }
  if (Status set = CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background);
      !set.Ok())
    return set;
  return CheckedClearScreen(console);
}

// Reads, cleans and shows the caller in the edition's order; hands on the
// fields the record gets.
Result<CallerFields> TakeCaller(Run& run) {
  const Edition& edition = run.edition;
  Result<CallerFields> read = ReadCallerFields(edition, run.settings, run.task, run.last_user);
  if (!read.Ok()) return read;  // the report names the file
  SetBoardFile(nullptr);
  CallerFields& fields = read.Value();
  if (Status broke = BreakCheck(); !broke.Ok()) return broke.Error();
  if (edition.steps.placeholders) {
    ApplyPlaceholders(fields);
    if (Status broke = BreakCheck(); !broke.Ok()) return broke.Error();
    if (Status shown = ShowCallerSummary(edition, run.console, fields); !shown.Ok())
      return shown.Error();
    return std::move(fields);
  }
  if (Status shown = ShowCallerSummary(edition, run.console, fields); !shown.Ok())
    return shown.Error();
  return CompactFields(fields);
}

Status AppendRecord(Run& run, const CallerFields& cleaned) {
  const Edition& edition = run.edition;
  const Result<OpenFile*> opened = OpenInfoFile(edition, run.settings, run.task, run.info_file);
  if (!opened.Ok()) return opened.Error();
  OpenFile& info = *opened.Value();
  if (Status broke = BreakCheck(); !broke.Ok()) return broke;
  const Result<std::string> record = BuildInfoRecord(edition, cleaned, host::ReadLocalTime());
  if (!record.Ok()) return record.Error();
  if (Status broke = BreakCheck(); !broke.Ok()) return broke;
  if (const int error = WriteToFile(info, record.Value()))
    return Failure{error, FailSite::kWriteInfo};
  return {};
}

// The settings the environment makes for the whole run, taken before the
// terminal is set up.
void ApplySettings(const Settings& settings) { SetFailStatus(settings.fail_status); }

// Terminal, signals and the console; a failure here ends the program before
// its first step.
void StartConsole(Run& run) {
  const Edition& edition = run.edition;
  const bool input_is_terminal = host::StdinIsTerminal();
  const bool output_is_terminal = host::StdoutIsTerminal();
  const host::TerminalCare care = input_is_terminal || output_is_terminal
                                      ? host::TerminalCare::kJobControl
                                      : host::TerminalCare::kNone;
  if (!host::InstallSignals(edition.steps.break_watch, care) ||
      (input_is_terminal && !host::StartTerminal()) ||
      (output_is_terminal && !host::WatchResizes()))
    FailStartup(edition, messages::kInitializationError);

  int width = host::kDosScreenWidth;
  int height = host::kDosScreenHeight;
  if (output_is_terminal) {
    host::TerminalSize(&width, &height);
    host::SetDumbTerminal(run.settings.dumb_terminal);
  }
  run.device.emplace(input_is_terminal, output_is_terminal, std::string(run.settings.printer),
                     run.settings.monochrome);
  Console& console = run.console;
  ConsoleInit(console, width, height, !output_is_terminal, &*run.device);
  console.input_redirected = !input_is_terminal;
  InstallFailurePath(edition, console);
  if (edition.steps.break_watch)
    InstallBreakWatch(console,
                      {host::TakeBreakSignal, host::TakeHoldSignal, host::TakePrinterSignal});
}

// The steps of a run (the usage screen when no task is given): what ends
// it comes back up.
Status RunSteps(Run& run, int argc, const char* const* argv) {
  const Edition& edition = run.edition;
  Console& console = run.console;
  if (Status prepared = PrepareScreen(edition, console); !prepared.Ok()) return prepared;
  if (Status broke = BreakCheck(); !broke.Ok()) return broke;
  run.task = TaskNumber(host::CommandTail(argc, argv));
  if (run.task.empty()) return ShowUsageScreen(edition, console);

  const Result<CallerFields> cleaned = TakeCaller(run);
  if (!cleaned.Ok()) return cleaned.Error();
  if (Status appended = AppendRecord(run, cleaned.Value()); !appended.Ok()) return appended;
  if (Status set = CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background);
      !set.Ok())
    return set;
  if (Status broke = BreakCheck(); !broke.Ok()) return broke;
  return CloseAllFiles();
}

// Where every run that started ends: after its break, with the report of its
// failure, or normally.
[[noreturn]] void EndTheRun(const Status& ended) {
  if (ended.Ok()) EndRun();
  if (ended.Error().broke) EndOnBreak();
  Fail(ended.Error().error, ended.Error().site);
}

}  // namespace

void RunProgram(const Edition& edition, int argc, const char* const* argv) {
  // Never destroyed: the run ends the process in EndTheRun.
  Run run{edition, {}, std::nullopt, {}, {}, {}, {}};
  try {
    HandleOptions(edition, argc, argv);
    run.settings = ReadSettings(host::EnvironmentEntries());
    ApplySettings(run.settings);
    StartConsole(run);
  } catch (const std::bad_alloc&) {
    FailLowestLevel(edition);
  }
  Status ended;
  try {
    ended = RunSteps(run, argc, argv);
  } catch (const std::bad_alloc&) {
    ended = Failure{errors::kOutOfMemory, FailSite::kOutOfMemory};
  }
  EndTheRun(ended);
}
