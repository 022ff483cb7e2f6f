#include "system/run_end.h"

#include <cstdlib>

#include "host/process.h"
#include "host/standard_handles.h"
#include "host/terminal.h"
#include "system/console.h"
#include "system/diagnostic.h"
#include "system/messages.h"
#include "system/open_files.h"
#include "system/report.h"

namespace {

// Long enough to read the report before the prompt waits.
constexpr int kPromptPauseMs = 250;

struct RunEndState {
  const Edition* edition = nullptr;
  Console* console = nullptr;
  int line = 0;
  bool ending = false;  // the run is on its way out: no more break checks
  bool fail_status = false;
  int first_error = 0;  // error number of the run's first report
  bool warned = false;  // a note warned that the record is not as meant
  bool broke = false;   // ended by a German break
  const BoardFile* board_file = nullptr;
  std::string stderr_lines;  // written once the terminal is given back
  ExitHook exit_hook = nullptr;
};

RunEndState& State() {
  static RunEndState state;
  return state;
}

[[noreturn]] void Exit(int status) {
  RunEndState& state = State();
  if (state.exit_hook) state.exit_hook(status);
  if (!state.exit_hook) host::ExitProcess(status);
  std::abort();  // a hook that returns has nowhere to go back to
}

void Direct(std::string_view bytes) {
  if (State().console) DirectOutput(*State().console, bytes);
}

void WriteReport(const Edition& edition, int error_number, FailSite site) {
  RunEndState& state = State();
  if (state.first_error == 0) state.first_error = error_number;
  Direct(ReportText(edition, error_number, state.line, host::CodeSegment(),
                    static_cast<uint16_t>(site)));
  state.stderr_lines += FailureLine(edition, error_number, site, state.board_file);
}

int ExitStatus(const RunEndState& state) {
  if (!state.fail_status || state.broke) return 0;
  if (state.first_error != 0) return state.first_error;
  return state.warned ? errors::kWarnedStatus : 0;
}

// Closes what is still open; a file that cannot be written out gets a report
// of its own and the others are closed all the same.
void CloseFilesReporting(const Edition& edition) {
  while (OpenFile* file = FirstOpenFile()) {
    const int error = CloseOpenFile(*file);
    if (error != 0) WriteReport(edition, error, FailSite::kCloseFiles);
  }
}

void KeyPrompt(const Edition& edition, Console& console) {
  if (console.redirected || console.input_redirected) return;
  Direct("\r\n");
  Direct(MessageText(edition, messages::kHitAnyKey));
  DrawConsole(console);
  if (console.device) {
    console.device->Pause(kPromptPauseMs);
    console.device->DiscardTypeAhead();
  }
  // The end of input ends the wait and the run at once, with no line end.
  if (WaitForKey(console).end_of_input) return;
  Direct("\r\n");
}

[[noreturn]] void Finish() {
  RunEndState& state = State();
  Console* console = state.console;
  if (console && console->device) console->device->Finish(*console);
  if (!state.stderr_lines.empty()) {
    if (console && console->device) {
      console->device->WriteDiagnostic(state.stderr_lines);
    } else {
      host::WriteStderr(state.stderr_lines);
    }
  }
  Exit(ExitStatus(state));
}

}  // namespace

void InstallFailurePath(const Edition& edition, Console& console) {
  RunEndState& state = State();
  state.edition = &edition;
  state.console = &console;
  state.line = 0;
  state.ending = false;
  state.first_error = 0;
  state.warned = false;
  state.broke = false;
  state.board_file = nullptr;
  state.stderr_lines.clear();
}

void SetFailStatus(bool on) { State().fail_status = on; }

void SetReportLine(int line) { State().line = line; }

void SetBoardFile(const BoardFile* file) { State().board_file = file; }

void NoteOnStderr(std::string_view line, bool warns) {
  RunEndState& state = State();
  state.stderr_lines += line;
  if (warns) state.warned = true;
}

void SetExitHook(ExitHook hook) { State().exit_hook = hook; }

bool RunEnding() { return State().ending; }

void Fail(int error_number, FailSite site) {
  RunEndState& state = State();
  if (!state.edition || !state.console) Exit(0);
  const Edition& edition = *state.edition;
  Console& console = *state.console;
  state.ending = true;
  WriteReport(edition, error_number, site);
  CloseFilesReporting(edition);
  KeyPrompt(edition, console);
  Finish();
}

void Fail(const Failure& failure) {
  if (failure.broke) EndOnBreak();
  Fail(failure.error, failure.site);
}

void EndOnBreak() {
  RunEndState& state = State();
  if (!state.edition || !state.console) Exit(0);
  const Edition& edition = *state.edition;
  Console& console = *state.console;
  state.ending = true;
  state.broke = true;
  if (console.device) console.device->DiscardTypeAhead();
  Direct(MessageText(edition, messages::kBreak));
  CloseFilesReporting(edition);
  KeyPrompt(edition, console);
  Finish();
}

void EndRun() {
  RunEndState& state = State();
  state.ending = true;
  if (state.edition && state.console) CloseFilesReporting(*state.edition);
  Finish();
}

void FailStartup(const Edition& edition, uint16_t message) {
  std::string text = "\r\n";
  text += MessageText(edition, message);
  if (edition.report.startup_line_end) text += "\r\n";
  host::WriteStdout(text);
  while (OpenFile* file = FirstOpenFile()) CloseOpenFile(*file);
  host::RestoreTerminal("");
  Exit(0);
}

void FailLowestLevel(const Edition& edition) {
  std::string text = "\r\n";
  text += MessageText(edition, messages::kRunTimeError);
  text += MessageText(edition, messages::kStackOverflowCode);
  text += "\r\n";
  text += MessageText(edition, messages::kStackOverflow);
  text += "\r\n";
  host::WriteStdout(text);
  host::RestoreTerminal("");
  Exit(255);
}
