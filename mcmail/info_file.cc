#include "mcmail/info_file.h"

#include "host/file_system.h"
#include "system/diagnostic.h"
#include "system/dos_files.h"
#include "system/formats.h"
#include "system/lookup.h"

namespace {

// A run appending its record shuts out other writers, and readers may look
// on; where the host has share modes, another run's open meets the mode
// and waits, as it would wait for the lock.
constexpr host::Sharing kInfoSharing = host::Sharing::kDenyWrite;

bool Refused(host::Fault fault) {
  return fault == host::Fault::kAccessDenied || fault == host::Fault::kWriteProtected;
}

// The open's own refusals fail; one the share mode of another run's open
// gives (kLocked) comes back in the Opened, to be waited for.
Result<host::Opened> OpenReadWrite(const BoardFile& board_file) {
  const Located& located = board_file.located;
  // A FIFO or a socket has no end to append at: it is no info file. The
  // open would say "no such device" for most of them; say it for all.
  if (located.exists && located.kind == host::FileKind::kStream)
    return Failure{errors::kDeviceUnavailable, FailSite::kOpenInfo, &board_file};
  const Result<host::Opened> created =
      OpenOrCreate(board_file, kInfoSharing, FailSite::kCreateInfo);
  if (!created.Ok()) return created.Ended();
  const host::Opened& opened = created.Value();
  const host::Refusal refusal = {opened.fault, opened.os_error};
  if (Refused(opened.fault)) return RefusedInfoOpen(board_file, refusal);
  if (opened.fault != host::Fault::kNone && opened.fault != host::Fault::kLocked)
    return HostFailure(&board_file, FailSite::kOpenInfo, FileOp::kOpen, refusal);
  return opened;
}

// Opens the file, waiting (within the lock's wait) while another run's
// share mode refuses the open.
Result<int> OpenWaiting(RunState& run, const BoardFile& board_file, HolderWait& wait) {
  for (;;) {
    const Result<host::Opened> opened = OpenReadWrite(board_file);
    if (!opened.Ok()) return opened.Ended();
    if (opened.Value().fault == host::Fault::kNone) return opened.Value().handle;
    if (Status paused = PauseForHolder(run.watch, board_file, wait, FailSite::kLockInfo);
        !paused.Ok())
      return paused;
  }
}

bool IsFound(const Located& located, const host::FileStatus& status) {
  return located.exists && located.device == status.device && located.inode == status.inode;
}

// The lock holds the file, not the name: a mailer may have taken the file
// away, or put a fresh one (of another spelling, or a link) in its place,
// while this run waited. A record written then would be lost with the old
// file, so once the lock is held the name is looked up again in the folder
// the lookup holds, by every rule of the first lookup; when it leads
// elsewhere now, what it leads to is opened (by every rule of the first
// open) and locked, within the same wait.
// A failure leaves the file open: the end of the run closes it.
Result<OpenFile*> OpenLocked(RunState& run, BoardFile& board_file, int64_t* size) {
  HolderWait wait{run.settings.lock_wait_ms};
  for (;;) {
    const Result<int> handle = OpenWaiting(run, board_file, wait);
    if (!handle.Ok()) return handle.Ended();
    OpenFile& file = TrackOpenFile(run.open_files, handle.Value(), &board_file);
    if (Status locked = WaitForLock(run.watch, file, wait, FailSite::kLockInfo); !locked.Ok())
      return locked;
    const Result<host::FileStatus> status = StatusOfFile(file, FailSite::kReadInfo);
    if (!status.Ok()) return status.Ended();
    *size = status.Value().size;
    if (Status found = LocateDosFileAgain(board_file, FailSite::kResolveInfo); !found.Ok())
      return found;
    if (IsFound(board_file.located, status.Value())) return &file;
    if (Status closed = CloseOpenFile(file); !closed.Ok()) return closed;
    if (Status going_on = GoOnWaiting(run.watch, board_file, wait, FailSite::kLockInfo);
        !going_on.Ok())
      return going_on;
  }
}

Status Position(OpenFile& file, int64_t size) {
  const auto window = static_cast<int64_t>(formats::kEndMarkWindow);
  const int64_t tail_start = size > window ? size - window : 0;
  const Result<std::string> tail =
      ReadFileAt(file, tail_start, static_cast<size_t>(size - tail_start), FailSite::kReadInfo);
  if (!tail.Ok()) return tail.Ended();
  file.write_at = WritePosition(tail.Value(), size);
  file.restore_size = size;
  file.restore_bytes = tail.Value().substr(static_cast<size_t>(file.write_at - tail_start));
  return {};
}

}  // namespace

// A file that opens only for writing cannot be searched for its end mark;
// that, like a file that opens not at all, is an access error. When the
// probe opens, the reason is the read-write open's `refused`; else the
// probe's own.
Failure RefusedInfoOpen(const BoardFile& board_file, host::Refusal refused) {
  const host::Refusal probe = ProbeOpen(board_file, host::Access::kWriteOnly, kInfoSharing);
  if (probe.fault == host::Fault::kNone)
    return {errors::kPathFileAccess, FailSite::kOpenInfo, &board_file, refused};
  const int error = probe.fault == host::Fault::kWriteProtected ? errors::kPermissionDenied
                                                                : errors::kPathFileAccess;
  return {error, FailSite::kOpenInfo, &board_file, probe};
}

std::string InfoFilePath(std::string_view folder, std::string_view task_number) {
  std::string path(folder);
  path += formats::kInfoStem;
  if (!task_number.empty()) path += task_number.back();
  path += formats::kInfoExtension;
  return path;
}

int64_t WritePosition(std::string_view tail, int64_t size) {
  size_t marks = 0;
  while (marks < tail.size() &&
         static_cast<uint8_t>(tail[tail.size() - 1 - marks]) == formats::kEndOfFileMark)
    ++marks;
  return size - static_cast<int64_t>(marks);
}

void StartInfoFile(BoardFile& file, const Settings& settings, std::string_view task_number) {
  StartBoardFile(
      file, settings.drives, formats::kInfoDirVariable, settings.info_folder, task_number,
      InfoFilePath(settings.info_folder, task_number),
      formats::kInfoStem.size() + (task_number.empty() ? 0 : 1) + formats::kInfoExtension.size());
}

Result<OpenFile*> OpenInfoFile(RunState& run) {
  BoardFile& board_file = run.info_file;
  StartInfoFile(board_file, run.settings, run.task);
  if (Status found = FindDosFile(run.edition, board_file, FailSite::kResolveInfo); !found.Ok())
    return found;
  int64_t size = 0;
  const Result<OpenFile*> locked = OpenLocked(run, board_file, &size);
  if (!locked.Ok()) return locked.Ended();
  OpenFile& file = *locked.Value();
  // A run killed mid-write left part of a record: the mailer would read
  // every record after it shifted, so it goes before this one is added.
  const Result<int64_t> torn = PutRightTornAppend(file, &size);
  if (!torn.Ok()) return torn.Ended();
  if (torn.Value() >= 0)
    NoteOnStderr(run.report, TornNote(run.edition, board_file, torn.Value(), size), false);
  // Found and locked: nothing more is looked up in its folder.
  ReleaseFolders(board_file.located);
  if (Status positioned = Position(file, size); !positioned.Ok()) return positioned;
  // The record goes where the mailer may never look: the sysop gets a word.
  if (board_file.unset) NoteOnStderr(run.report, UnsetNote(run.edition, board_file), true);
  return &file;
}
