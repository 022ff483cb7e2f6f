#include "mcmail/info_file.h"

#include <optional>

#include "host/file_system.h"
#include "system/break_watch.h"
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

// A file that opens only for writing cannot be searched for its end mark;
// that, like a file that opens not at all, is an access error.
Failure RefusedOpen(const Located& located) {
  const host::Refusal refused = host::LastRefusal();
  const host::Opened probe =
      host::Files().OpenHostFile(located.host_path, host::Access::kWriteOnly,
                                 host::FileKind::kPlain, located.follow_link, kInfoSharing);
  if (probe.fault == host::Fault::kNone) {
    host::Files().CloseHandle(probe.handle);
    return {errors::kPathFileAccess, FailSite::kOpenInfo};
  }
  // Nothing there to probe (it went, or never was): the open's refusal stands.
  if (probe.fault == host::Fault::kFileMissing) {
    host::NoteRefusal(refused.fault, refused.os_error);
    return {errors::kPathFileAccess, FailSite::kOpenInfo};
  }
  const int error = probe.fault == host::Fault::kWriteProtected ? errors::kPermissionDenied
                                                                : errors::kPathFileAccess;
  return {error, FailSite::kOpenInfo};
}

// The open's own refusals fail; one the share mode of another run's open
// gives (kLocked) comes back in the Opened, to be waited for.
Result<host::Opened> OpenReadWrite(const Located& located) {
  // A FIFO or a socket has no end to append at: it is no info file. The
  // open would say "no such device" for most of them; say it for all.
  if (located.exists && located.kind == host::FileKind::kStream)
    return Failure{errors::kDeviceUnavailable, FailSite::kOpenInfo};
  const Result<host::Opened> created = OpenOrCreate(located, kInfoSharing, FailSite::kCreateInfo);
  if (!created.Ok()) return created.Error();
  const host::Opened& opened = created.Value();
  if (Refused(opened.fault)) return RefusedOpen(located);
  if (opened.fault != host::Fault::kNone && opened.fault != host::Fault::kLocked)
    return Failure{ErrorNumberFor(opened.fault, FileOp::kOpen), FailSite::kOpenInfo};
  return opened;
}

Failure GiveUpLock(BoardFile& board_file, int waited) {
  board_file.lock_waited_ms = waited;
  return {errors::kPermissionDenied, FailSite::kLockInfo};
}

// Opens the file, waiting (within the lock's wait) while another run's
// share mode refuses the open.
Result<int> OpenWaiting(RunState& run, BoardFile& board_file, int& waited) {
  for (;; waited += kLockRetryMs) {
    const Result<host::Opened> opened = OpenReadWrite(board_file.located);
    if (!opened.Ok()) return opened.Error();
    if (opened.Value().fault == host::Fault::kNone) return opened.Value().handle;
    if (waited >= run.settings.lock_wait_ms) return GiveUpLock(board_file, waited);
    if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
    host::Files().Sleep(kLockRetryMs);
  }
}

// Tasks that share a digit share the file: a run that finds it locked waits
// for the other run to finish rather than lose its record. `waited` counts
// the time spent across reopenings.
Status LockWaiting(RunState& run, BoardFile& board_file, int handle, int& waited) {
  for (;; waited += kLockRetryMs) {
    const host::Fault fault = host::Files().LockWholeFile(handle);
    if (fault == host::Fault::kNone) return {};
    if (fault == host::Fault::kLocked && waited >= run.settings.lock_wait_ms)
      return GiveUpLock(board_file, waited);
    if (fault != host::Fault::kLocked)
      return Failure{ErrorNumberFor(fault, FileOp::kOpen), FailSite::kLockInfo};
    if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
    host::Files().Sleep(kLockRetryMs);
  }
}

bool IsFound(const Located& located, const host::FileStatus& status) {
  return located.exists && located.device == status.device && located.inode == status.inode;
}

// The open failed because nothing is there by that spelling (or a link or
// a socket is): the file the lookup finds, if any, is another.
bool WantsTheLookup(host::Fault fault) {
  return fault == host::Fault::kFileMissing || fault == host::Fault::kPathMissing ||
         fault == host::Fault::kNoDevice || fault == host::Fault::kLocked;
}

// Whether `located` is the file the name as spelled reaches: there by its
// own name, with no link to follow, a plain file.
bool IsAsSpelled(const Located& located, const std::string& spelled) {
  return located.exists && located.host_path == spelled && !located.follow_link &&
         located.kind == host::FileKind::kPlain;
}

// What the first open by the name as spelled comes to when it failed. The
// lookup comes first, as it would have before any open, so that a folder
// missing or refused is reported as such. An open refused for the very
// file the lookup finds (or for a file not there at all) is the open's
// refusal; one that failed for want of the name, or reached another file
// than the lookup's, leaves the run to open what the lookup found.
Status AfterFirstOpenFailed(BoardFile& board_file, const std::string& spelled, host::Fault fault) {
  const host::Refusal refused = host::LastRefusal();
  if (Status found = LocateDosFile(board_file, FailSite::kResolveInfo); !found.Ok()) return found;
  const Located& located = board_file.located;
  if (WantsTheLookup(fault) || (located.exists && !IsAsSpelled(located, spelled))) {
    host::ForgetRefusal();
    return {};
  }
  // The report gives the open's reason, not one the lookup met on the way.
  host::NoteRefusal(refused.fault, refused.os_error);
  if (Refused(fault)) return RefusedOpen(located);
  return Failure{ErrorNumberFor(fault, FileOp::kOpen), FailSite::kOpenInfo};
}

// The file is opened first by its name as spelled, before any lookup: on a
// board whose files keep their names that is the file the lookup would
// find, and the lookup after the lock, which the run makes in any case,
// tells whether it was. Gives the handle, or none when the run is to open
// what the lookup found (board_file.located) instead.
Result<std::optional<int>> OpenAsSpelled(BoardFile& board_file) {
  std::string spelled = SpelledHostPath(*board_file.drives, board_file.resolved);
  if (spelled.empty()) {
    if (Status found = LocateDosFile(board_file, FailSite::kResolveInfo); !found.Ok())
      return found.Error();
    return std::optional<int>();
  }
  const host::Opened opened = host::Files().OpenHostFile(
      spelled, host::Access::kReadWrite, host::FileKind::kPlain, false, kInfoSharing);
  if (opened.fault != host::Fault::kNone) {
    if (Status after = AfterFirstOpenFailed(board_file, spelled, opened.fault); !after.Ok())
      return after.Error();
    return std::optional<int>();
  }
  // Until the lookup after the lock, a report names the file as opened.
  Located& located = board_file.located;
  located = Located{};
  located.host_path = std::move(spelled);
  located.exists = true;
  return std::optional<int>(opened.handle);
}

// The lock holds the file, not the name: a mailer may have taken the file
// away, or put a fresh one (of another spelling, or a link) in its place,
// while this run waited. A record written then would be lost with the old
// file, so once the lock is held the name is looked up again, by every rule
// of the first lookup; when it leads elsewhere now, what it leads to is
// opened (by every rule of the first open) and locked, within the same wait.
// That the lookup after the lock finds the locked file also makes sure no
// folder on the way was swapped for a link between the lookup and the open,
// and that the first open, by the name as spelled, met the file the lookup
// finds. `first` is that open's handle, if it was made.
// A failure leaves the file open: the end of the run closes it.
Result<OpenFile*> OpenLocked(RunState& run, BoardFile& board_file, std::optional<int> first,
                             int64_t* size) {
  for (int waited = 0;; waited += kLockRetryMs) {
    int handle = first.value_or(-1);
    if (!first) {
      const Result<int> reopened = OpenWaiting(run, board_file, waited);
      if (!reopened.Ok()) return reopened.Error();
      handle = reopened.Value();
    }
    first.reset();
    OpenFile& file = TrackOpenFile(run.open_files, handle);
    if (Status locked = LockWaiting(run, board_file, file.handle, waited); !locked.Ok())
      return locked.Error();
    host::FileStatus status;
    const host::Fault fault = host::Files().StatusOf(file.handle, &status);
    if (fault != host::Fault::kNone)
      return Failure{ErrorNumberFor(fault, FileOp::kRead), FailSite::kReadInfo};
    *size = status.size;
    if (Status found = LocateDosFile(board_file, FailSite::kResolveInfo); !found.Ok())
      return found.Error();
    if (IsFound(board_file.located, status)) {
      // Met by the first open, which cannot tell a FIFO from a file.
      if (board_file.located.kind == host::FileKind::kStream)
        return Failure{errors::kDeviceUnavailable, FailSite::kOpenInfo};
      return &file;
    }
    CloseOpenFile(file);
    if (waited >= run.settings.lock_wait_ms) return GiveUpLock(board_file, waited);
    if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
  }
}

Status Position(OpenFile& file, int64_t size) {
  const auto window = static_cast<int64_t>(formats::kEndMarkWindow);
  const int64_t tail_start = size > window ? size - window : 0;
  std::string tail;
  const host::Fault fault =
      host::Files().ReadAt(file.handle, tail_start, static_cast<size_t>(size - tail_start), &tail);
  if (fault != host::Fault::kNone)
    return Failure{ErrorNumberFor(fault, FileOp::kRead), FailSite::kReadInfo};
  file.write_at = WritePosition(tail, size);
  file.restore_size = size;
  file.restore_bytes = tail.substr(static_cast<size_t>(file.write_at - tail_start));
  return {};
}

}  // namespace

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

Result<OpenFile*> OpenInfoFile(RunState& run) {
  const Settings& settings = run.settings;
  const std::string_view task_number = run.task;
  BoardFile& board_file = run.info_file;
  StartBoardFile(
      board_file, settings.drives, formats::kInfoDirVariable, settings.info_folder, task_number,
      InfoFilePath(settings.info_folder, task_number),
      formats::kInfoStem.size() + (task_number.empty() ? 0 : 1) + formats::kInfoExtension.size());
  if (Status resolved = ResolveDosFile(run, board_file, FailSite::kResolveInfo); !resolved.Ok())
    return resolved.Error();
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
  const Result<std::optional<int>> first = OpenAsSpelled(board_file);
  if (!first.Ok()) return first.Error();
  int64_t size = 0;
  const Result<OpenFile*> locked = OpenLocked(run, board_file, first.Value(), &size);
  if (!locked.Ok()) return locked.Error();
  OpenFile& file = *locked.Value();
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke.Error();
  if (Status positioned = Position(file, size); !positioned.Ok()) return positioned.Error();
  // The record goes where the mailer may never look: the sysop gets a word.
  if (board_file.unset) NoteOnStderr(run.report, UnsetNote(run.edition, board_file), true);
  return &file;
}
