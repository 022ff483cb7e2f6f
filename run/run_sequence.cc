#include "run/run_sequence.h"

#include <new>
#include <optional>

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
#include "system/formats.h"
#include "system/messages.h"
#include "system/open_files.h"
#include "system/run_end.h"
#include "system/settings.h"
#include "system/terminal_device.h"

namespace {

// Where a step's failure ends the run: with its report.
void EndIfFailed(const Status& status) {
  if (!status.Ok()) Fail(status.Error());
}

template <typename T>
void EndIfFailed(const Result<T>& result) {
  if (!result.Ok()) Fail(result.Error());
}

void PrepareScreen(const Edition& edition, Console& console) {
  if (edition.steps.clear_before_colours) EndIfFailed(CheckedClearScreen(console));
  EndIfFailed(CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background));
  EndIfFailed(CheckedClearScreen(console));
}

// Reads, cleans and shows the caller in the edition's order; hands on the
// fields the record gets.
CallerFields TakeCaller(const Edition& edition, Console& console, const Settings& settings,
                        const std::string& task) {
  BoardFile last_user;
  Result<CallerFields> read = ReadCallerFields(edition, settings, task, last_user);
  EndIfFailed(read);  // while the report can name the file
  SetBoardFile(nullptr);
  CallerFields& fields = read.Value();
  EndIfFailed(BreakCheck());
  if (edition.steps.placeholders) {
    ApplyPlaceholders(fields);
    EndIfFailed(BreakCheck());
    EndIfFailed(ShowCallerSummary(edition, console, fields));
    return fields;
  }
  EndIfFailed(ShowCallerSummary(edition, console, fields));
  return CompactFields(fields);
}

void AppendRecord(const Edition& edition, const Settings& settings, const std::string& task,
                  const CallerFields& cleaned, BoardFile& info_file) {
  const Result<OpenFile*> opened = OpenInfoFile(edition, settings, task, info_file);
  EndIfFailed(opened);
  OpenFile& info = *opened.Value();
  EndIfFailed(BreakCheck());
  const Result<std::string> record = BuildInfoRecord(edition, cleaned, host::ReadLocalTime());
  EndIfFailed(record);
  EndIfFailed(BreakCheck());
  if (const int error = WriteToFile(info, record.Value())) Fail(error, FailSite::kWriteInfo);
}

// What one run owns from its start to its end, passed down explicitly: its
// edition, the settings its environment makes, the terminal and the console
// on it. (The open files, the break watch and the way out are still the
// system layer's own; the signal handlers' state stays in host/.)
struct Run {
  const Edition& edition;
  Settings settings;  // the board files found point into it until the end
  std::optional<TerminalDevice> device;
  Console console;
};

// The settings the environment makes for the whole run, taken before the
// terminal is set up.
void ApplySettings(const Settings& settings) { SetFailStatus(settings.fail_status); }

// Terminal, signals and the console; a failure here ends the program before
// its first step.
void StartConsole(Run& run) {
  const Edition& edition = run.edition;
  const bool input_is_terminal = host::StdinIsTerminal();
  const bool output_is_terminal = host::StdoutIsTerminal();
  if (!host::InstallSignals(edition.steps.break_watch, input_is_terminal || output_is_terminal) ||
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

[[noreturn]] void RunSteps(Run& run, int argc, const char* const* argv) {
  const Edition& edition = run.edition;
  Console& console = run.console;
  PrepareScreen(edition, console);
  EndIfFailed(BreakCheck());
  const std::string task = TaskNumber(host::CommandTail(argc, argv));
  if (task.empty()) {
    EndIfFailed(ShowUsageScreen(edition, console));
    EndRun();
  }

  const CallerFields cleaned = TakeCaller(edition, console, run.settings, task);
  BoardFile info_file;  // named by a failure until the final close
  AppendRecord(edition, run.settings, task, cleaned, info_file);
  EndIfFailed(CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background));
  EndIfFailed(BreakCheck());
  EndIfFailed(CloseAllFiles());
  EndRun();
}

}  // namespace

void RunProgram(const Edition& edition, int argc, const char* const* argv) {
  // Never destroyed: the run ends the process from inside RunSteps.
  Run run{edition, {}, std::nullopt, {}};
  try {
    HandleOptions(edition, argc, argv);
    run.settings = ReadSettings(host::EnvironmentEntries());
    ApplySettings(run.settings);
    StartConsole(run);
  } catch (const std::bad_alloc&) {
    FailLowestLevel(edition);
  }
  try {
    RunSteps(run, argc, argv);
  } catch (const std::bad_alloc&) {
    Fail(errors::kOutOfMemory, FailSite::kOutOfMemory);
  }
}
