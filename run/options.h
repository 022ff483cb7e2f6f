#pragma once
// The options a Linux user types first. Only the first argument is looked
// at, before anything else runs: no terminal set-up, no file opened. A task
// number never starts with '-', so every such argument is an option.

#include <string>
#include <string_view>

#include "system/edition.h"

enum class OptionKind { kNone, kHelp, kVersion, kUnknown };

/// What the first argument asks for; kNone when it is a task number (or
/// there is none).
OptionKind FirstArgumentOption(int argc, const char* const* argv);

/// What an option prints and the status it ends with.
struct OptionAnswer {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = 0;
};

/// The answer to `kind` (not kNone) in the edition; `argument` is the
/// option as typed, for the unknown-option line.
OptionAnswer AnswerOption(const Edition& edition, OptionKind kind, std::string_view argument);

/// Ends the process with the answer when the first argument is an option;
/// returns otherwise.
void HandleOptions(const Edition& edition, int argc, const char* const* argv);
