#include "run/check.h"

#include <utility>

#include "caller/clean_up.h"
#include "caller/last_user.h"
#include "host/file_system.h"
#include "host/process.h"
#include "host/standard_handles.h"
#include "mcmail/info_file.h"
#include "run/task_number.h"
#include "system/caller_fields.h"
#include "system/diagnostic.h"
#include "system/dos_files.h"
#include "system/errors.h"
#include "system/open_files.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr std::string_view kCheckUsage = "--check TASK";

// What the check of one board file found.
struct FileCheck {
  std::string lines;
  int error = 0;        // the error number of the report a run would give; 0: none
  bool warned = false;  // a run would leave a note on standard error
};

void AddLine(FileCheck& check, std::string_view label, const std::string& text) {
  check.lines += std::string(label) + ": " + text + "\n";
}

// The run's own line for `failure`, after the program's name.
void AddFailure(FileCheck& check, std::string_view label, const Edition& edition,
                const Failure& failure) {
  std::string line = FailureLine(edition, failure);
  const std::string program = std::string(edition.command) + ": ";
  if (line.starts_with(program)) line.erase(0, program.size());
  if (line.ends_with('\n')) line.pop_back();
  AddLine(check, label, "a run would fail " + line);
  if (check.error == 0) check.error = failure.error;
}

std::string ReasonOf(const host::Refusal& refusal) {
  return refusal.os_error != 0 ? Printable(host::OsErrorText(refusal.os_error)) : "refused";
}

// "plain file, 108 bytes, owner bbs (1000)", "a FIFO, not opened".
std::string FactsText(const host::FileFacts& facts) {
  if (facts.fault != host::Fault::kNone)
    return "cannot be looked at (" + ReasonOf({facts.fault, facts.os_error}) + ")";
  std::string text;
  switch (facts.type) {
    case host::FileType::kRegular:
      text = "plain file, " + std::to_string(facts.size) + " bytes";
      break;
    case host::FileType::kDirectory: text = "a folder"; break;
    case host::FileType::kFifo: text = "a FIFO, not opened"; break;
    case host::FileType::kSocket: text = "a socket, not opened"; break;
    case host::FileType::kCharDevice: text = "a character device, not opened"; break;
    case host::FileType::kBlockDevice: text = "a block device, not opened"; break;
    case host::FileType::kOther: text = "no plain file, not opened"; break;
  }
  if (facts.owner_known) {
    const std::string number = std::to_string(facts.owner);
    text += ", owner " +
            (facts.owner_name.empty() ? number : Printable(facts.owner_name) + " (" + number + ")");
  }
  return text;
}

std::string AccessText(const BoardFile& file) {
  std::string text;
  const std::pair<host::Permission, std::string_view> asked[] = {
      {host::Permission::kRead, "readable"}, {host::Permission::kWrite, "writable"}};
  for (const auto& [permission, words] : asked) {
    const host::Refusal refusal = MayAccessFile(file, permission);
    text += ", ";
    if (refusal.fault != host::Fault::kNone)
      text += "not " + std::string(words) + " (" + ReasonOf(refusal) + ")";
    else
      text += words;
  }
  return text;
}

// Only what a read cannot keep waiting is opened: a plain file or a folder
// that the lookup does not take for a stream or a device.
bool MayOpen(const BoardFile& file, const host::FileFacts& facts) {
  return file.located.kind == host::FileKind::kPlain && facts.fault == host::Fault::kNone &&
         (facts.type == host::FileType::kRegular || facts.type == host::FileType::kDirectory);
}

// The line of a file the lookup found: where, what, whose, what this user
// may do; for a missing one, what a run would do about it.
std::string FoundText(const BoardFile& file, const host::FileFacts& facts) {
  std::string text =
      BoardFileNaming(file) + ": host path " + Printable(file.located.host_path, true);
  if (!file.located.exists) return text + ": missing: a run would create it empty";
  return text + ": " + FactsText(facts) + AccessText(file);
}

// A missing file is created by the run: a folder this user may not write
// in fails it.
void CheckCreate(FileCheck& check, std::string_view label, const Edition& edition,
                 const BoardFile& file, FailSite site) {
  const host::Refusal refusal = MayAccessFile(file, host::Permission::kCreateIn);
  if (refusal.fault != host::Fault::kNone)
    AddFailure(check, label, edition, HostFailure(&file, site, FileOp::kCreate, refusal));
}

// The run's open of an existing last-user file and its one read of the
// caller's bytes, on a handle of the check's own. Gives the fields, or the
// failure a run would meet.
Result<CallerFields> ReadLastUser(const BoardFile& file) {
  const Result<int> handle = OpenFoundLastUser(file);
  if (!handle.Ok()) return handle.Ended();
  OpenFile open_file;
  open_file.handle = handle.Value();
  open_file.board_file = &file;
  CallerFields fields;
  const Status read = ReadPlainFields(open_file, fields);
  if (Status closed = CloseOpenFile(open_file); !closed.Ok() && read.Ok()) return closed;
  if (!read.Ok()) return read;
  return fields;
}

constexpr std::string_view kLastUserLabel = "last-user file";
constexpr std::string_view kInfoLabel = "info file";

// The last-user file, and the caller a run would read from it (nothing
// when it is not read).
FileCheck CheckLastUser(const Edition& edition, BoardFile& file, CallerFields* caller, bool* read) {
  FileCheck check;
  *read = false;
  if (Status found = FindDosFile(edition, file, FailSite::kResolveLastUser); !found.Ok()) {
    AddFailure(check, kLastUserLabel, edition, found.Error());
    return check;
  }
  const host::FileFacts facts = file.located.exists ? DescribeFoundFile(file) : host::FileFacts{};
  AddLine(check, kLastUserLabel, FoundText(file, facts));
  if (!file.located.exists) {
    CheckCreate(check, kLastUserLabel, edition, file, FailSite::kCreateLastUser);
    *caller = {};
    *read = check.error == 0;
    check.warned = true;
    return check;
  }
  if (file.unset) check.warned = true;
  if (!MayOpen(file, facts)) return check;
  Result<CallerFields> fields = ReadLastUser(file);
  if (!fields.Ok()) {
    AddFailure(check, kLastUserLabel, edition, fields.Ended().Error());
    return check;
  }
  *caller = std::move(fields.Value());
  *read = true;
  return check;
}

// "lock free", "lock held by process 4242".
std::string LockText(bool held, int64_t holder) {
  if (!held) return "lock free";
  if (holder > 0) return "lock held by process " + std::to_string(holder);
  return "lock held by another process";
}

// The info file, with its lock taken and let go when it opens.
FileCheck CheckInfo(const Edition& edition, const Settings& settings, BoardFile& file) {
  FileCheck check;
  if (Status found = FindDosFile(edition, file, FailSite::kResolveInfo); !found.Ok()) {
    AddFailure(check, kInfoLabel, edition, found.Error());
    return check;
  }
  const Located& located = file.located;
  const host::FileFacts facts = located.exists ? DescribeFoundFile(file) : host::FileFacts{};
  std::string text = FoundText(file, facts);
  check.warned = file.unset;
  if (!located.exists) {
    AddLine(check, kInfoLabel, text);
    CheckCreate(check, kInfoLabel, edition, file, FailSite::kCreateInfo);
    return check;
  }
  if (located.kind == host::FileKind::kStream) {
    AddLine(check, kInfoLabel, text);
    AddFailure(check, kInfoLabel, edition,
               Failure{errors::kDeviceUnavailable, FailSite::kOpenInfo, &file});
    return check;
  }
  if (!MayOpen(file, facts)) {
    AddLine(check, kInfoLabel, text);
    return check;
  }
  // The share mode another run's open meets, as the run opens it.
  const LockProbe probe = ProbeLock(file, host::Sharing::kDenyWrite);
  const host::Fault open_fault = probe.open.fault;
  if (open_fault == host::Fault::kNone || open_fault == host::Fault::kLocked) {
    // Where the host has share modes, another run's open refuses this one.
    const bool held =
        open_fault == host::Fault::kLocked || probe.lock.fault == host::Fault::kLocked;
    if (held || probe.lock.fault == host::Fault::kNone) text += ", " + LockText(held, probe.holder);
    AddLine(check, kInfoLabel, text);
    if (held) {
      const int tenths = (settings.lock_wait_ms + 50) / 100;
      AddLine(check, kInfoLabel,
              "a run would wait " + std::to_string(tenths / 10) + "." +
                  std::to_string(tenths % 10) +
                  " s for the lock and give up while it is held, its record not written [error " +
                  std::to_string(errors::kPermissionDenied) + "]");
      check.error = errors::kPermissionDenied;
    } else if (probe.lock.fault != host::Fault::kNone) {
      AddFailure(check, kInfoLabel, edition,
                 HostFailure(&file, FailSite::kLockInfo, FileOp::kOpen, probe.lock));
    }
    return check;
  }
  AddLine(check, kInfoLabel, text);
  const bool refused =
      open_fault == host::Fault::kAccessDenied || open_fault == host::Fault::kWriteProtected;
  AddFailure(check, kInfoLabel, edition,
             refused ? RefusedInfoOpen(file, probe.open)
                     : HostFailure(&file, FailSite::kOpenInfo, FileOp::kOpen, probe.open));
  return check;
}

// The caller as the run would clean it for the record, in the terminal's
// encoding; an empty caller is said.
std::string CallerLine(const Edition& edition, CallerFields fields, ShownEncoding encoding) {
  CallerFields compacted = fields;
  CompactFields(compacted);
  const bool empty = compacted.name.empty() && compacted.city.empty() && compacted.alias.empty() &&
                     compacted.phone.empty();
  if (edition.steps.placeholders) {
    ApplyPlaceholders(fields);
  } else {
    fields = std::move(compacted);
  }
  const std::pair<std::string_view, const std::string*> shown[] = {{"name", &fields.name},
                                                                   {"city", &fields.city},
                                                                   {"alias", &fields.alias},
                                                                   {"phone", &fields.phone}};
  std::string line = "caller:";
  for (const auto& [label, field] : shown) {
    line += ' ';
    line += label;
    line += " \"";
    line += ShownText(WithoutNulPadding(*field), encoding);
    line += '"';
  }
  if (empty) line += " (an empty caller)";
  return line + "\n";
}

}  // namespace

CheckAnswer CheckTask(const Edition& edition, const Settings& settings,
                      std::string_view task_argument, ShownEncoding encoding) {
  std::string tail = " ";  // the command tail the task would come in
  tail += task_argument;
  const std::string task = TaskNumber(tail);
  BoardFile last_user;
  BoardFile info;
  StartLastUserFile(last_user, settings, task);
  StartInfoFile(info, settings, task);
  CallerFields caller;
  bool caller_read = false;
  const FileCheck last_user_check = CheckLastUser(edition, last_user, &caller, &caller_read);
  const FileCheck info_check = CheckInfo(edition, settings, info);

  CheckAnswer answer;
  answer.out = last_user_check.lines + info_check.lines;
  answer.out += caller_read ? CallerLine(edition, caller, encoding)
                            : "caller: not read (no plain file a run could read it from)\n";
  // A run stops at its first failure, the last-user file's before the info
  // file's.
  const int error = last_user_check.error != 0 ? last_user_check.error : info_check.error;
  const std::string run = "a run of task " + Printable(task);
  if (error != 0) {
    answer.out += run + " would report error " + std::to_string(error) + " and write no record\n";
    answer.status = error;
  } else if (last_user_check.warned || info_check.warned) {
    answer.out += run + " would write its record, with a note on standard error\n";
    answer.status = errors::kWarnedStatus;
  } else {
    answer.out += run + " would write its record\n";
  }
  return answer;
}

int CheckBoard(const Edition& edition, int argc, const char* const* argv) {
  const std::string program(edition.command);
  // A task number never starts with '-': that is an option in its place.
  if (argc != 3 || std::string_view(argv[2]).empty() || argv[2][0] == '-' ||
      TaskNumber(std::string(" ") + argv[2]).empty()) {
    std::string error = "--check needs a task number";
    if (argc > 3) error = "unexpected argument " + Printable(argv[3]) + " after --check";
    host::WriteStderr(program + ": " + error + ": " + std::string(kCheckUsage) + "\n");
    return kUsageStatus;
  }
  const Settings settings = ReadSettings(host::EnvironmentEntries());
  const ShownEncoding encoding =
      host::StdoutTakesUtf8() ? ShownEncoding::kUtf8 : ShownEncoding::kAscii;
  const CheckAnswer answer = CheckTask(edition, settings, argv[2], encoding);
  host::WriteStdout(answer.out);
  return answer.status;
}
