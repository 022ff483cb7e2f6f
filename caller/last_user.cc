#include "caller/last_user.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "host/file_system.h"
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

// What a read-write open refused is opened write-only, then read-only: a
// file the BBS keeps read-only is read all the same.
Result<int> AfterRefusals(const BoardFile& board_file, host::Opened opened) {
  for (host::Access access : {host::Access::kWriteOnly, host::Access::kReadOnly}) {
    if (!Refused(opened.fault)) break;
    opened = OpenDosFile(board_file, access, host::FileKind::kPlain, kLastUserSharing);
  }
  if (opened.fault == host::Fault::kNone) return opened.handle;
  return HostFailure(&board_file, FailSite::kOpenLastUser, FileOp::kOpen,
                     {opened.fault, opened.os_error});
}

// A missing file is created first. A FIFO is opened for reading alone: a
// run that held its write end too would never see the end of what the
// writer sends.
Result<int> OpenForReading(const BoardFile& board_file) {
  const Located& located = board_file.located;
  if (located.exists && located.kind == host::FileKind::kStream)
    return AfterRefusals(board_file, OpenDosFile(board_file, host::Access::kReadOnly, located.kind,
                                                 kLastUserSharing));
  Result<host::Opened> created =
      OpenOrCreate(board_file, kLastUserSharing, FailSite::kCreateLastUser);
  if (!created.Ok()) return created.Ended();
  return AfterRefusals(board_file, created.Value());
}

// The bytes from `from` on, at most `width` of them; none past the end.
std::string Cut(const std::string& bytes, size_t from, size_t width) {
  return from < bytes.size() ? bytes.substr(from, width) : std::string();
}

}  // namespace

Result<int> OpenFoundLastUser(const BoardFile& file) {
  return AfterRefusals(
      file, OpenDosFile(file, host::Access::kReadWrite, host::FileKind::kPlain, kLastUserSharing));
}

// A plain file gives all four fields in one read, split as reading them one
// after the other would: a short file fills the first ones and leaves the
// rest short or empty. The name keeps the read's buffer, the others are cut
// from it.
Status ReadPlainFields(const OpenFile& file, CallerFields& fields) {
  constexpr size_t kCallerBytes =
      formats::kNameWidth + formats::kCityWidth + formats::kAliasWidth + formats::kPhoneWidth;
  Result<std::string> read = ReadFromFile(file, kCallerBytes, FailSite::kReadLastUser);
  if (!read.Ok()) return read.Ended();
  std::string& bytes = fields.name;
  bytes = std::move(read.Value());
  size_t at = formats::kNameWidth;
  fields.city = Cut(bytes, at, formats::kCityWidth);
  at += formats::kCityWidth;
  fields.alias = Cut(bytes, at, formats::kAliasWidth);
  at += formats::kAliasWidth;
  fields.phone = Cut(bytes, at, formats::kPhoneWidth);
  bytes.resize(std::min(bytes.size(), formats::kNameWidth));
  return {};
}

namespace {

// A device or a stream gives the fields one read after the other; a stream
// as its writer sends them, for one deadline from the open.
Status ReadFieldByField(RunState& run, const OpenFile& file, CallerFields& fields) {
  const bool stream = run.last_user.located.kind == host::FileKind::kStream;
  // The clock is read for a stream alone: a device never waits.
  const int64_t deadline_ms = stream ? DeadlineAfter(run.settings.stream_deadline_ms) : 0;
  const std::pair<std::string*, size_t> widths[] = {{&fields.name, formats::kNameWidth},
                                                    {&fields.city, formats::kCityWidth},
                                                    {&fields.alias, formats::kAliasWidth},
                                                    {&fields.phone, formats::kPhoneWidth}};
  for (const auto& [field, width] : widths) {
    Result<std::string> bytes =
        stream ? ReadStream(run.watch, file, width, deadline_ms, FailSite::kReadLastUser)
               : ReadFromFile(file, width, FailSite::kReadLastUser);
    if (!bytes.Ok()) return bytes.Ended();
    *field = std::move(bytes.Value());
  }
  return {};
}

bool IsBlank(std::string_view field) {
  return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

// Why the fields read give the record an empty caller; none when they
// give it a caller.
std::optional<BlankCaller> WhyBlank(const CallerFields& fields) {
  if (fields.name.empty()) return BlankCaller::kEmptyFile;
  if (fields.name.size() < formats::kNameWidth) return BlankCaller::kShortFile;
  if (IsBlank(fields.name) && IsBlank(fields.city) && IsBlank(fields.alias) &&
      IsBlank(fields.phone))
    return BlankCaller::kBlankFields;
  return std::nullopt;
}

// The size a note gives: a plain file's own, else (or when the host cannot
// say) the bytes the fields got.
int64_t SizeForNote(const OpenFile& file, bool plain, const CallerFields& fields) {
  if (plain) {
    const Result<host::FileStatus> status = StatusOfFile(file, FailSite::kReadLastUser);
    if (status.Ok()) return status.Value().size;
  }
  return static_cast<int64_t>(fields.name.size() + fields.city.size() + fields.alias.size() +
                              fields.phone.size());
}

// What a file that was there gave when it gives the record an empty
// caller; read while the file is open, for its size.
std::optional<BlankRead> BlankOf(const BoardFile& board_file, const OpenFile& file,
                                 const CallerFields& fields) {
  const std::optional<BlankCaller> why = WhyBlank(fields);
  if (!board_file.located.exists || !why) return std::nullopt;
  const bool plain = board_file.located.kind == host::FileKind::kPlain;
  return BlankRead{*why, SizeForNote(file, plain, fields), plain};
}

// A record with an empty caller is still written (the mailer may count on
// one for every call), but the sysop gets a word on every such run: a file
// that had to be created, or one that was there and gave no caller. One
// that looked in the drive's root read what may be no BBS's file and gets
// a word too. One line a run at most.
void NoteSurprises(RunState& run, const std::optional<BlankRead>& blank) {
  const BoardFile& board_file = run.last_user;
  if (!board_file.located.exists) {
    NoteOnStderr(run.report, CreatedNote(run.edition, board_file), true);
  } else if (blank) {
    NoteOnStderr(run.report, BlankNote(run.edition, board_file, *blank), true);
  } else if (board_file.unset) {
    NoteOnStderr(run.report, UnsetNote(run.edition, board_file), true);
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

void StartLastUserFile(BoardFile& file, const Settings& settings, std::string_view task_number) {
  StartBoardFile(
      file, settings.drives, formats::kLastUserDirVariable, settings.last_user_folder, task_number,
      LastUserPath(settings.last_user_folder, task_number),
      formats::kLastUserStem.size() + task_number.size() + formats::kLastUserExtension.size());
}

Result<CallerFields> ReadCallerFields(RunState& run) {
  BoardFile& board_file = run.last_user;
  StartLastUserFile(board_file, run.settings, run.task);
  if (Status found = FindDosFile(run.edition, board_file, FailSite::kResolveLastUser); !found.Ok())
    return found;
  Result<int> handle = OpenForReading(board_file);
  if (!handle.Ok()) return handle.Ended();
  OpenFile& file = TrackOpenFile(run.open_files, handle.Value(), &board_file);
  // A failed read leaves the file open: the end of the run closes it.
  CallerFields fields;
  const Status read = board_file.located.kind == host::FileKind::kPlain
                          ? ReadPlainFields(file, fields)
                          : ReadFieldByField(run, file, fields);
  if (!read.Ok()) return read;
  const std::optional<BlankRead> blank = BlankOf(board_file, file, fields);
  if (Status closed = CloseOpenFile(file); !closed.Ok()) return closed;
  ReleaseFolders(board_file.located);
  NoteSurprises(run, blank);
  return fields;
}
