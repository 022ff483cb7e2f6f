#include "run/options.h"

#include <algorithm>
#include <limits>

#include "host/process.h"
#include "host/standard_handles.h"
#include "mcmail/info_file.h"
#include "mcmail/record_listing.h"
#include "run/check.h"
#include "run/editions.h"
#include "run/task_number.h"
#include "system/diagnostic.h"
#include "system/dos_files.h"
#include "system/formats.h"
#include "system/run_state.h"
#include "system/settings.h"

#ifndef CALLINK_VERSION
#error "CALLINK_VERSION comes from the build"
#endif

OptionKind FirstArgumentOption(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return OptionKind::kNone;
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "/?") return OptionKind::kHelp;
  if (first == "--version" || first == "-V") return OptionKind::kVersion;
  if (first == "--show") return OptionKind::kShow;
  if (first == "--check" || first == "/C" || first == "/c") return OptionKind::kCheck;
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
    case OptionKind::kShow:
    case OptionKind::kCheck:
    case OptionKind::kNone: break;
  }
  return answer;
}

namespace {

constexpr int kUsageStatus = 2;
constexpr size_t kMaxTaskArgument = 3;
constexpr std::string_view kShowUsage = "--show TASK|FILE [--last N]";

bool IsAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// N of --last: decimal digits, 1 or more; a number past the largest count
// means every record. 0 when it is no such number.
size_t RecordCount(std::string_view digits) {
  if (digits.empty()) return 0;
  size_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<size_t>(c - '0');
    if (count > (std::numeric_limits<size_t>::max() - digit) / 10)
      return std::numeric_limits<size_t>::max();
    count = count * 10 + digit;
  }
  return count;
}

// Where a run for `task` finds its info file: composed from MCMAIL and the
// task as the run composes it, looked up on the drives the environment maps
// by the run's own lookup. The one place the listing meets the run's
// finding of its board files. Gives the host path, or the line that says
// why the file cannot be found.
struct TaskInfoFile {
  std::string host_path;
  std::string shown_name;
  std::string failure_line;  // not empty: it could not be found
};

TaskInfoFile FindTaskInfoFile(const Edition& edition, std::string_view task_argument) {
  RunState run(edition);
  run.settings = ReadSettings(host::EnvironmentEntries());
  std::string tail = " ";  // the command tail the task would come in
  tail += task_argument;
  run.task = TaskNumber(tail);
  BoardFile& file = run.info_file;
  StartInfoFile(file, run.settings, run.task);
  TaskInfoFile found;
  if (const Status located = FindDosFile(edition, file, FailSite::kResolveInfo); !located.Ok()) {
    found.failure_line = FailureLine(edition, located.Error());
    return found;
  }
  found.host_path = file.located.host_path;
  found.shown_name = Printable(file.resolved, true) + " (" + Printable(found.host_path, true) + ")";
  return found;
}

}  // namespace

bool IsTaskArgument(std::string_view argument) {
  return !argument.empty() && argument.size() <= kMaxTaskArgument &&
         std::all_of(argument.begin(), argument.end(), IsAsciiLetterOrDigit);
}

ShowRequest ParseShowArguments(int argc, const char* const* argv) {
  ShowRequest show;
  // An option in its place is a mistake, not a file (./-name is one).
  if (argc < 3 || std::string_view(argv[2]).empty() || argv[2][0] == '-') {
    show.error = "--show needs a task number or an info file: " + std::string(kShowUsage);
    return show;
  }
  show.target = argv[2];
  show.is_task = IsTaskArgument(show.target);
  int next = 3;
  if (argc > next && std::string_view(argv[next]) == "--last") {
    show.last = argc > next + 1 ? RecordCount(argv[next + 1]) : 0;
    if (show.last == 0) {
      show.error = "--last needs a number of records, 1 or more: " + std::string(kShowUsage);
      return show;
    }
    next += 2;
  }
  if (argc > next)
    show.error = "unexpected argument " + Printable(argv[next]) +
                 " after --show: " + std::string(kShowUsage);
  return show;
}

int ShowInfoFile(const Edition& edition, int argc, const char* const* argv) {
  const std::string program(edition.command);
  const ShowRequest show = ParseShowArguments(argc, argv);
  if (!show.error.empty()) {
    host::WriteStderr(program + ": " + show.error + "\n");
    return kUsageStatus;
  }
  ListingRequest request;
  request.last = show.last;
  request.encoding = host::StdoutTakesUtf8() ? ShownEncoding::kUtf8 : ShownEncoding::kAscii;
  if (show.is_task) {
    TaskInfoFile found = FindTaskInfoFile(edition, show.target);
    if (!found.failure_line.empty()) {
      host::WriteStderr(found.failure_line);
      return kListingUnreadable;
    }
    request.host_path = std::move(found.host_path);
    request.shown_name = std::move(found.shown_name);
  } else {
    request.host_path = show.target;
    request.shown_name = Printable(show.target, true);
  }
  // A file may hold records of both editions: each is read by its header.
  static const Edition* const kEditions[] = {&kBaseEdition, &kGermanEdition};
  const ListingSinks sinks = {
      [](std::string_view bytes) { host::WriteStdout(bytes); },
      [](std::string_view bytes) { host::WriteStderr(bytes); },
  };
  return ListInfoFile(kEditions, program, request, sinks);
}

void HandleOptions(const Edition& edition, int argc, const char* const* argv) {
  const OptionKind kind = FirstArgumentOption(argc, argv);
  if (kind == OptionKind::kNone) return;
  if (kind == OptionKind::kShow) host::ExitProcess(ShowInfoFile(edition, argc, argv));
  if (kind == OptionKind::kCheck) host::ExitProcess(CheckBoard(edition, argc, argv));
  const OptionAnswer answer = AnswerOption(edition, kind, argv[1]);
  if (!answer.out.empty()) host::WriteStdout(answer.out);
  if (!answer.err.empty()) host::WriteStderr(answer.err);
  host::ExitProcess(answer.status);
}
