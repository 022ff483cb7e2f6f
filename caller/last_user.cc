#include "caller/last_user.h"

#include <algorithm>
#include <cstdint>

#include "host/file_system.h"
#include "system/break_watch.h"
#include "system/diagnostic.h"
#include "system/dos_files.h"
#include "system/formats.h"
#include "system/open_files.h"

namespace {

// The BBS keeps the file open as it likes: this run neither writes it nor
// shuts anyone out.
constexpr host::Sharing kLastUserSharing = host::Sharing::kDenyNone;

bool Refused(host::Fault fault) {
  return fault == host::Fault::kAccessDenied || fault == host::Fault::kWriteProtected ||
         fault == host::Fault::kLocked;
}

// A FIFO is opened for reading alone: a run that held its write end too would
// never see the end of what the writer sends.
host::Opened OpenStream(const Located& located) {
  return host::Files().OpenHostFile(located.host_path, host::Access::kReadOnly, located.kind,
                                    located.follow_link, kLastUserSharing);
}

// Read-write first; refused, then write-only, then read-only. A file the
// BBS keeps read-only is read all the same.
Result<int> OpenForReading(BreakWatch& watch, const Located& located) {
  const bool stream = located.exists && located.kind == host::FileKind::kStream;
  host::Opened opened;
  if (stream) {
    opened = OpenStream(located);
  } else {
    Result<host::Opened> created =
        OpenOrCreate(located, kLastUserSharing, FailSite::kCreateLastUser);
    if (!created.Ok()) return created.Error();
    opened = created.Value();
  }
  for (host::Access access : {host::Access::kWriteOnly, host::Access::kReadOnly}) {
    if (!Refused(opened.fault)) break;
    if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
    opened = host::Files().OpenHostFile(located.host_path, access, host::FileKind::kPlain,
                                        located.follow_link, kLastUserSharing);
  }
  if (opened.fault == host::Fault::kNone) return opened.handle;
  return Failure{ErrorNumberFor(opened.fault, FileOp::kOpen), FailSite::kOpenLastUser};
}

Failure ReadFailure(host::Fault fault) {
  return {ErrorNumberFor(fault, FileOp::kRead), FailSite::kReadLastUser};
}

Result<std::string> ReadField(BreakWatch& watch, int handle, size_t width) {
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
  std::string bytes;
  const host::Fault fault = host::Files().ReadSome(handle, width, &bytes);
  if (fault != host::Fault::kNone) return ReadFailure(fault);
  return bytes;
}

// The bytes from `from` on, at most `width` of them; none past the end.
std::string Cut(const std::string& bytes, size_t from, size_t width) {
  return from < bytes.size() ? bytes.substr(from, width) : std::string();
}

// A plain file gives all four fields in one read, split as reading them one
// after the other would: a short file fills the first ones and leaves the
// rest short or empty. The name keeps the read's buffer, the others are cut
// from it.
Status ReadPlainFields(BreakWatch& watch, int handle, CallerFields& fields) {
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke;
  constexpr size_t kCallerBytes =
      formats::kNameWidth + formats::kCityWidth + formats::kAliasWidth + formats::kPhoneWidth;
  std::string& bytes = fields.name;
  const host::Fault fault = host::Files().ReadSome(handle, kCallerBytes, &bytes);
  if (fault != host::Fault::kNone) return ReadFailure(fault);
  size_t at = formats::kNameWidth;
  fields.city = Cut(bytes, at, formats::kCityWidth);
  at += formats::kCityWidth;
  fields.alias = Cut(bytes, at, formats::kAliasWidth);
  at += formats::kAliasWidth;
  fields.phone = Cut(bytes, at, formats::kPhoneWidth);
  bytes.resize(std::min(bytes.size(), formats::kNameWidth));
  return {};
}

// A stream delivers what its writer sends, in pieces and when it comes: a
// field is read until it is full, the writer is done, or the read's one
// deadline has passed. Bytes that arrived before the deadline are taken even
// when they are read after it.
Result<std::string> ReadStreamField(BreakWatch& watch, int handle, size_t width,
                                    int64_t deadline_ms) {
  host::FileSystem& files = host::Files();
  std::string field;
  while (field.size() < width) {
    if (Status broke = BreakCheck(watch); !broke.Ok()) return broke.Error();
    std::string bytes;
    const host::Fault fault = files.ReadSome(handle, width - field.size(), &bytes);
    if (fault == host::Fault::kNotReady) {
      const int64_t left_ms = deadline_ms - files.MonotonicMs();
      if (left_ms <= 0) break;
      files.WaitReadable(handle, static_cast<int>(std::min<int64_t>(left_ms, kStreamPollMs)));
      continue;
    }
    if (fault != host::Fault::kNone) return ReadFailure(fault);
    if (bytes.empty()) break;  // the writer is gone: end of file
    field += bytes;
  }
  return field;
}

// A run that had to create the file writes a record with an empty caller,
// and one that looked in the drive's root read what may be no BBS's file:
// the mailer gets its record all the same, and the sysop a word.
void NoteSurprises(RunState& run, const BoardFile& file) {
  if (!file.located.exists) {
    NoteOnStderr(run.report, CreatedNote(run.edition, file), true);
  } else if (file.unset) {
    NoteOnStderr(run.report, UnsetNote(run.edition, file), true);
  }
}

}  // namespace

std::string LastUserPath(std::string_view folder, std::string_view task_number) {
  std::string path(folder);
  path += formats::kLastUserStem;
  path += task_number;
  path += formats::kLastUserExtension;
  return path;
}

Result<CallerFields> ReadCallerFields(RunState& run) {
  const Settings& settings = run.settings;
  const std::string_view task_number = run.task;
  BoardFile& board_file = run.last_user;
  StartBoardFile(
      board_file, settings.drives, formats::kLastUserDirVariable, settings.last_user_folder,
      task_number, LastUserPath(settings.last_user_folder, task_number),
      formats::kLastUserStem.size() + task_number.size() + formats::kLastUserExtension.size());
  if (Status found = FindDosFile(run, board_file, FailSite::kResolveLastUser); !found.Ok())
    return found.Error();
  const Located& located = board_file.located;
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
  Result<int> handle = OpenForReading(run.watch, located);
  if (!handle.Ok()) return handle.Error();
  OpenFile& file = TrackOpenFile(run.open_files, handle.Value());
  const bool stream = located.kind == host::FileKind::kStream;
  // The clock is read for a stream alone: a plain file never waits.
  const int64_t deadline_ms =
      stream ? host::Files().MonotonicMs() + settings.stream_deadline_ms : 0;
  // A failed read leaves the file open: the end of the run closes it.
  CallerFields fields;
  if (located.kind == host::FileKind::kPlain) {
    if (Status read = ReadPlainFields(run.watch, file.handle, fields); !read.Ok())
      return read.Error();
  } else {
    auto read = [&](size_t width) {
      return stream ? ReadStreamField(run.watch, file.handle, width, deadline_ms)
                    : ReadField(run.watch, file.handle, width);
    };
    const std::pair<std::string*, size_t> widths[] = {{&fields.name, formats::kNameWidth},
                                                      {&fields.city, formats::kCityWidth},
                                                      {&fields.alias, formats::kAliasWidth},
                                                      {&fields.phone, formats::kPhoneWidth}};
    for (const auto& [field, width] : widths) {
      Result<std::string> bytes = read(width);
      if (!bytes.Ok()) return bytes.Error();
      *field = std::move(bytes.Value());
    }
  }
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
  CloseOpenFile(file);
  NoteSurprises(run, board_file);
  return fields;
}
