#include "system/failure.h"

#include <cstdio>
#include <cstdlib>

#include "host/process.h"
#include "host/terminal.h"
#include "system/console.h"
#include "system/files.h"
#include "system/messages.h"

namespace {

// Long enough to read the report before the prompt waits.
constexpr int kPromptPauseMs = 250;

struct FailureState {
  const Edition* edition = nullptr;
  Console* console = nullptr;
  int line = 0;
  bool ending = false;  // the run is on its way out: no more break checks
  bool fail_status = false;
  int first_error = 0;  // error number of the run's first report
  ExitHook exit_hook = nullptr;
  BreakKeys break_keys = {nullptr, nullptr, nullptr};
};

FailureState& State() {
  static FailureState state;
  return state;
}

std::string Hex4(uint16_t value) {
  char text[5];
  (void)std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

std::string LocationPart(const Edition& edition, int line) {
  auto text = [&](uint16_t number) { return std::string(MessageText(edition, number)); };
  std::string part = text(messages::kIn);
  if (IsGerman(edition)) {
    part += text(messages::kLine);
    if (line > 0) {
      part += std::to_string(line) + text(messages::kOf);
    } else {
      part += text(messages::kNoLineNumber);
    }
  }
  part += text(messages::kModule);
  part += edition.program_name;
  part += text(messages::kAtAddress);
  return part;
}

[[noreturn]] void Exit(int status) {
  FailureState& state = State();
  if (state.exit_hook) state.exit_hook(status);
  if (!state.exit_hook) host::ExitProcess(status);
  std::abort();  // a hook that returns has nowhere to go back to
}

void Direct(std::string_view bytes) {
  if (State().console) DirectOutput(*State().console, bytes);
}

void WriteReport(const Edition& edition, int error_number, FailSite site) {
  if (State().first_error == 0) State().first_error = error_number;
  Direct(ReportText(edition, error_number, State().line, host::CodeSegment(),
                    static_cast<uint16_t>(site)));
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
  WaitKey(console);
  Direct("\r\n");
}

[[noreturn]] void Finish() {
  Console* console = State().console;
  if (console && console->device) console->device->Finish(*console);
  Exit(State().fail_status ? State().first_error : 0);
}

// The German edition's hold: the run stands still until a key (or an input
// byte) arrives; the end of redirected input releases it too.
void Hold(Console& console) {
  for (;;) {
    if (!console.device) return;
    KeyPoll poll = console.device->PollKey();
    if (poll.end_of_input || !poll.key.empty()) return;
    DrawConsole(console);
    console.device->WaitForInput();
  }
}

[[noreturn]] void Interrupt(const Edition& edition, Console& console) {
  State().ending = true;
  if (console.device) console.device->DiscardTypeAhead();
  Direct(MessageText(edition, messages::kBreak));
  CloseFilesReporting(edition);
  KeyPrompt(edition, console);
  Finish();
}

bool Take(bool (*take)()) { return take != nullptr && take(); }

}  // namespace

void InstallFailurePath(const Edition& edition, Console& console) {
  FailureState& state = State();
  state.edition = &edition;
  state.console = &console;
  state.line = 0;
  state.ending = false;
  state.first_error = 0;
}

void SetFailStatus(bool on) { State().fail_status = on; }

void SetReportLine(int line) { State().line = line; }

void SetExitHook(ExitHook hook) { State().exit_hook = hook; }

void SetBreakKeys(BreakKeys keys) { State().break_keys = keys; }

std::string ReportText(const Edition& edition, int error_number, int line, uint16_t segment,
                       uint16_t offset) {
  std::string report = "\r\n";
  report += MessageText(edition, messages::ErrorText(error_number));
  report += LocationPart(edition, line);
  report += Hex4(segment) + ":" + Hex4(offset);
  report += "\r\n";
  return report;
}

void Fail(int error_number, FailSite site) {
  FailureState& state = State();
  if (!state.edition || !state.console) Exit(0);
  const Edition& edition = *state.edition;
  Console& console = *state.console;
  state.ending = true;
  WriteReport(edition, error_number, site);
  CloseFilesReporting(edition);
  KeyPrompt(edition, console);
  Finish();
}

void EndRun() {
  FailureState& state = State();
  state.ending = true;
  if (state.edition && state.console) CloseFilesReporting(*state.edition);
  Finish();
}

void CloseAllFiles() {
  while (OpenFile* file = FirstOpenFile()) {
    const int error = CloseOpenFile(*file);
    if (error != 0) Fail(error, FailSite::kCloseFiles);
  }
}

void BreakCheck() {
  FailureState& state = State();
  if (state.ending || !state.edition || !state.console || !IsGerman(*state.edition)) return;
  const Edition& edition = *state.edition;
  Console& console = *state.console;
  const BreakKeys& keys = state.break_keys;
  if (Take(keys.take_printer_toggle)) console.printer_echo = !console.printer_echo;
  if (Take(keys.take_break)) Interrupt(edition, console);
  if (Take(keys.take_hold)) Hold(console);
}

void FailStartup(const Edition& edition, uint16_t message) {
  std::string text = "\r\n";
  text += MessageText(edition, message);
  if (IsGerman(edition)) text += "\r\n";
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
