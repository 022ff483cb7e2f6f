#pragma once
// The options a Linux user types first. Only the first argument is looked
// at, before anything else runs: no terminal set-up, no file opened. A task
// number never starts with '-', so every such argument is an option.

#include <cstddef>
#include <string>
#include <string_view>

#include "system/edition.h"

enum class OptionKind { kNone, kHelp, kVersion, kShow, kCheck, kUnknown };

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

/// What `--show TARGET [--last N]` asks for.
struct ShowRequest {
  std::string target;  // a task number or a host path, as typed
  bool is_task = false;
  size_t last = 0;    // only the last this many records; 0: all
  std::string error;  // not empty: what is wrong with the arguments, in words
};

/// Whether a --show argument is a task number rather than a file: one to
/// three ASCII letters or digits, as a task number is (a file of such a name
/// is given with its folder, ./01).
bool IsTaskArgument(std::string_view argument);

/// The request that the arguments after --show (argv[2] on) make.
ShowRequest ParseShowArguments(int argc, const char* const* argv);

/// Lists the info file the arguments of --show name on standard output;
/// what is wrong goes to standard error. Gives back the exit status: 0, 1
/// for a damaged file, 2 for a usage error, 3 for a file that cannot be
/// read.
int ShowInfoFile(const Edition& edition, int argc, const char* const* argv);

/// Ends the process with the answer when the first argument is an option;
/// returns otherwise.
void HandleOptions(const Edition& edition, int argc, const char* const* argv);
