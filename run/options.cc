/*
 * Recognises an option in the first argument, turns it into text and an exit status, and then
 * prints it and ends the process. AnswerOption only builds the answer, so it can be checked
 * without output or an exit.
 */
#include "run/options.h"

#include "host/process.h"
#include "host/standard_handles.h"
#include "system/diagnostic.h"

#ifndef CALLINK_VERSION
#error "CALLINK_VERSION comes from the build"
#endif

OptionKind FirstArgumentOption(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return OptionKind::kNone;
  const std::string_view first = argv[1];
  // The known spellings are compared before the general '-' test, which would otherwise report
  // them as unknown. Another argument starting with '/' passes as a task number, as does an empty
  // one.
  if (first == "--help" || first == "-h" || first == "/?") return OptionKind::kHelp;
  if (first == "--version" || first == "-V") return OptionKind::kVersion;
  if (first.starts_with('-')) return OptionKind::kUnknown;
  return OptionKind::kNone;
}

OptionAnswer AnswerOption(const Edition& edition, OptionKind kind, std::string_view argument) {
  OptionAnswer answer;
  switch (kind) {
    case OptionKind::kHelp: answer.out = edition.help; break;
    case OptionKind::kVersion:
      answer.out = std::string(edition.command) + " " + CALLINK_VERSION + "\n";
      break;
    case OptionKind::kUnknown:
      answer.err = std::string(edition.command) + ": " + std::string(edition.unknown_option[0]) +
                   Printable(argument) + std::string(edition.unknown_option[1]) + "\n";
      answer.status = 2;
      break;
    case OptionKind::kNone: break;
  }
  return answer;
}

void HandleOptions(const Edition& edition, int argc, const char* const* argv) {
  const OptionKind kind = FirstArgumentOption(argc, argv);
  if (kind == OptionKind::kNone) return;
  // argv[1] exists here, because a missing or null argument has already given kNone.
  const OptionAnswer answer = AnswerOption(edition, kind, argv[1]);
  if (!answer.out.empty()) host::WriteStdout(answer.out);
  if (!answer.err.empty()) host::WriteStderr(answer.err);
  host::ExitProcess(answer.status);
}
