#include "run/run_end.h"

#include <new>
#include <string>

#include "host/process.h"
#include "host/standard_handles.h"
#include "system/console.h"
#include "system/diagnostic.h"
#include "system/messages.h"
#include "system/open_files.h"
#include "system/report.h"

namespace {

// Long enough to read the report before the prompt waits.
constexpr int kPromptPauseMs = 250;

// How the end is going: the first report's error number decides the status.
struct Ending {
  RunState& run;
  int first_error = 0;
};

void WriteReport(Ending& ending, const Failure& failure) {
  RunState& run = ending.run;
  if (ending.first_error == 0) ending.first_error = failure.error;
  DirectOutput(run.console, ReportText(run.edition, failure.error, run.report.line,
                                       host::CodeSegment(), static_cast<uint16_t>(failure.site)));
  run.report.stderr_lines += FailureLine(run.edition, failure);
}

// Closes what is still open; a file that cannot be written out gets a report
// of its own and the others are closed all the same.
void CloseFilesReporting(Ending& ending) {
  while (OpenFile* file = FirstOpenFile(ending.run.open_files)) {
    if (Status closed = CloseOpenFile(*file); !closed.Ok()) WriteReport(ending, closed.Error());
  }
}

void KeyPrompt(RunState& run) {
  Console& console = run.console;
  if (console.redirected || console.input_redirected) return;
  DirectOutput(console, "\r\n");
  DirectOutput(console, MessageText(run.edition, messages::kHitAnyKey));
  DrawConsole(console);
  if (console.device) {
    console.device->Pause(kPromptPauseMs);
    console.device->DiscardTypeAhead();
  }
  // The end of input ends the wait and the run at once, with no line end.
  if (WaitForKey(console).end_of_input) return;
  DirectOutput(console, "\r\n");
}

int ExitStatus(const Ending& ending, bool broke) {
  const RunState& run = ending.run;
  if (!run.settings.fail_status || broke) return 0;
  if (ending.first_error != 0) return ending.first_error;
  return run.report.warned ? errors::kWarnedStatus : 0;
}

// The terminal given back, then what standard error is to get, where it
// cannot land in any cell the screen shows.
void GiveBackTheTerminal(RunState& run) {
  Console& console = run.console;
  if (console.device) console.device->Finish(console);
  const std::string& lines = run.report.stderr_lines;
  if (lines.empty()) return;
  if (console.device) {
    console.device->WriteDiagnostic(lines);
  } else {
    host::WriteStderr(lines);
  }
}

}  // namespace

int FinishRun(RunState& run, const Status& ended) {
  StopBreakWatch(run.watch);  // nothing may hold or break a run on its way out
  Ending ending{run};
  const bool broke = ended.Broke();
  if (broke) {
    if (run.console.device) run.console.device->DiscardTypeAhead();
    DirectOutput(run.console, MessageText(run.edition, messages::kBreak));
  } else if (!ended.Ok()) {
    WriteReport(ending, ended.Error());
  }
  CloseFilesReporting(ending);
  ReleaseFolders(run.last_user.located);
  ReleaseFolders(run.info_file.located);
  if (!ended.Ok()) KeyPrompt(run);
  GiveBackTheTerminal(run);
  return ExitStatus(ending, broke);
}

int FailStartup(const Edition& edition, uint16_t message) {
  std::string text = "\r\n";
  text += MessageText(edition, message);
  if (edition.report.startup_line_end) text += "\r\n";
  host::WriteStdout(text);
  return 0;
}

int FailLowestLevel(const Edition& edition) {
  std::string text = "\r\n";
  text += MessageText(edition, messages::kRunTimeError);
  text += MessageText(edition, messages::kStackOverflowCode);
  text += "\r\n";
  text += MessageText(edition, messages::kStackOverflow);
  text += "\r\n";
  host::WriteStdout(text);
  return 255;
}

namespace {

// The run the new-handler ends, and how far it has got. A new-handler gets
// no argument, so this is process-wide, as a signal handler's state is
// (host/signals.h lists it); only the handler and its set-up below reach it.
struct MemoryWatch {
  RunState* run = nullptr;
  RunStage stage = RunStage::kStarting;
};
MemoryWatch g_memory_watch;

// The new-handler: operator new calls it when no memory is left, and the
// run ends from where it stood.
[[noreturn]] void EndOutOfMemory() {
  const MemoryWatch watch = g_memory_watch;
  // An allocation failing again on the way out must not start over.
  g_memory_watch.stage = RunStage::kEnding;
  RunState& run = *watch.run;
  switch (watch.stage) {
    case RunStage::kStarting: host::ExitProcess(FailLowestLevel(run.edition));
    case RunStage::kRunning:
      host::ExitProcess(FinishRun(run, Failure{errors::kOutOfMemory, FailSite::kOutOfMemory}));
    case RunStage::kEnding: break;
  }
  // Nothing is built here: whatever is left of the memory may not hold it.
  host::WriteStderr(run.edition.command);
  host::WriteStderr(": out of memory while ending the run\n");
  host::ExitProcess(run.settings.fail_status ? errors::kOutOfMemory : 0);
}

}  // namespace

void EndRunWhenMemoryRunsOut(RunState& run) {
  g_memory_watch = {&run, RunStage::kStarting};
  std::set_new_handler(EndOutOfMemory);
}

void NoteRunStage(RunStage stage) { g_memory_watch.stage = stage; }
