#include "system/dos_files.h"

#include <algorithm>
#include <utility>

#include "system/file_names.h"

void StartBoardFile(BoardFile& file, const DriveMap& drives, std::string_view variable,
                    std::string_view value, std::string_view task, std::string composed,
                    size_t fixed_bytes) {
  file.drives = &drives;
  file.variable = variable;
  file.value = value;
  file.task = task;
  file.unset = composed.size() == fixed_bytes;
  file.composed = std::move(composed);
}

Status ResolveDosFile(const Edition& edition, BoardFile& file, FailSite site) {
  const DriveMap& drives = *file.drives;
  const std::string_view composed = file.composed;
  CurrentDirectories directories;
  // Finding the drive of the working directory takes a realpath of every
  // mapped drive; a path that names its drive does not need it.
  if (NeedsCurrentDrive(composed)) directories.current_drive = CurrentDrive(drives);
  directories.directory_of = [&drives](char drive, std::string* directory) {
    return CurrentDirectory(drives, drive, directory);
  };
  ResolvedPath resolved = ResolvePath(edition, composed, directories);
  if (resolved.error != 0) return Failure{resolved.error, site, &file};
  file.resolved = std::move(resolved.path);
  return {};
}

Status FindDosFile(const Edition& edition, BoardFile& file, FailSite site) {
  if (Status resolved = ResolveDosFile(edition, file, site); !resolved.Ok()) return resolved;
  return LocateDosFile(file, site);
}

Status LocateDosFile(BoardFile& file, FailSite site) {
  file.located = LocateDosPath(*file.drives, file.resolved, std::move(file.located.host_path));
  const Located& located = file.located;
  if (located.fault != host::Fault::kNone)
    return HostFailure(&file, site, FileOp::kOpen, {located.fault, located.os_error});
  return {};
}

namespace {

// A file with more than one name is whatever its owner made it: a name
// planted in a board folder by the folder's owner, for a file of another
// user (root's, say), would hand this run that user's file. Such a file is
// refused unless it is the folder owner's own.
host::Opened RefusedIfForeignHardLink(host::Opened opened, int folder) {
  host::FileSystem& files = host::Files();
  host::FileStatus file;
  host::Refusal refusal = files.StatusOf(opened.handle, &file);
  if (refusal.fault == host::Fault::kNone && file.links <= 1) return opened;
  host::FileStatus holder;
  if (refusal.fault == host::Fault::kNone) refusal = files.StatusOf(folder, &holder);
  if (refusal.fault == host::Fault::kNone && holder.owner == file.owner) return opened;
  files.CloseHandle(opened.handle);
  if (refusal.fault == host::Fault::kNone) refusal = {host::Fault::kForeignHardLink, 0};
  return {-1, refusal.fault, refusal.os_error};
}

}  // namespace

Status LocateDosFileAgain(BoardFile& file, FailSite site) {
  if (file.located.folder.handle < 0) return LocateDosFile(file, site);
  LocateAgain(file.located);
  const Located& located = file.located;
  if (located.fault != host::Fault::kNone)
    return HostFailure(&file, site, FileOp::kOpen, {located.fault, located.os_error});
  return {};
}

host::Opened OpenDosFile(const BoardFile& file, host::Access access, host::FileKind kind,
                         host::Sharing sharing) {
  const Located& located = file.located;
  if (located.folder.handle < 0)
    return host::Files().OpenHostFile(located.host_path, access, kind, located.follow_link,
                                      sharing);
  if (located.unreachable.fault != host::Fault::kNone)
    return {-1, located.unreachable.fault, located.unreachable.os_error};
  const int folder = FileFolderOf(located);
  const host::Opened opened =
      host::Files().OpenFileAt(folder, FileNameOf(located), access, kind, sharing);
  if (opened.fault != host::Fault::kNone) return opened;
  return RefusedIfForeignHardLink(opened, folder);
}

host::Refusal ProbeOpen(const BoardFile& file, host::Access access, host::Sharing sharing) {
  const host::Opened probe = OpenDosFile(file, access, host::FileKind::kPlain, sharing);
  if (probe.fault != host::Fault::kNone) return {probe.fault, probe.os_error};
  host::Files().CloseHandle(probe.handle);
  return {};
}

namespace {

Status CreateMissing(const BoardFile& file, FailSite site) {
  // In the folder the name is looked up in, under that name: a link there
  // (even a dangling one) is left as it is.
  const Located& located = file.located;
  const host::Refusal refusal =
      located.folder.handle < 0 ? host::Files().CreateHostFile(located.host_path)
                                : host::Files().CreateFileAt(located.folder.handle, located.name);
  if (refusal.fault != host::Fault::kNone)
    return HostFailure(&file, site, FileOp::kCreate, refusal);
  return {};
}

}  // namespace

Result<host::Opened> OpenOrCreate(const BoardFile& file, host::Sharing sharing,
                                  FailSite create_site) {
  if (!file.located.exists) {
    if (Status created = CreateMissing(file, create_site); !created.Ok()) return created;
  }
  auto open = [&] {
    return OpenDosFile(file, host::Access::kReadWrite, file.located.kind, sharing);
  };
  host::Opened opened = open();
  if (opened.fault == host::Fault::kFileMissing) {
    if (Status created = CreateMissing(file, create_site); !created.Ok()) return created;
    opened = open();
  }
  return opened;
}

Status GoOnWaiting(BreakWatch& watch, const BoardFile& file, HolderWait& wait, FailSite site) {
  if (wait.waited_ms >= wait.limit_ms) {
    return Failure{.error = errors::kPermissionDenied,
                   .site = site,
                   .file = &file,
                   .lock_waited_ms = wait.waited_ms};
  }
  if (Status broke = BreakCheck(watch); !broke.Ok()) return broke;
  wait.waited_ms += kLockRetryMs;
  return {};
}

Status PauseForHolder(BreakWatch& watch, const BoardFile& file, HolderWait& wait, FailSite site) {
  if (Status going_on = GoOnWaiting(watch, file, wait, site); !going_on.Ok()) return going_on;
  DrawBeforeWait(watch);
  host::Files().Sleep(kLockRetryMs);
  return {};
}

// Tasks that share a digit share the info file: a run that finds it
// locked waits for the other run to finish rather than lose its record.
Status WaitForLock(BreakWatch& watch, const OpenFile& file, HolderWait& wait, FailSite site) {
  for (;;) {
    const host::Refusal refusal = host::Files().LockWholeFile(file.handle);
    if (refusal.fault == host::Fault::kNone) return {};
    if (refusal.fault != host::Fault::kLocked)
      return HostFailure(file.board_file, site, FileOp::kOpen, refusal);
    if (Status paused = PauseForHolder(watch, *file.board_file, wait, site); !paused.Ok())
      return paused;
  }
}

Result<std::string> ReadFromFile(const OpenFile& file, size_t count, FailSite site) {
  std::string bytes;
  const host::Refusal refusal = host::Files().ReadSome(file.handle, count, &bytes);
  if (refusal.fault != host::Fault::kNone)
    return HostFailure(file.board_file, site, FileOp::kRead, refusal);
  return bytes;
}

int64_t DeadlineAfter(int wait_ms) { return host::Files().MonotonicMs() + wait_ms; }

// A stream delivers what its writer sends, in pieces and when it comes.
Result<std::string> ReadStream(BreakWatch& watch, const OpenFile& file, size_t width,
                               int64_t deadline_ms, FailSite site) {
  host::FileSystem& files = host::Files();
  std::string field;
  while (field.size() < width) {
    if (Status broke = BreakCheck(watch); !broke.Ok()) return broke;
    std::string bytes;
    const host::Refusal refusal = files.ReadSome(file.handle, width - field.size(), &bytes);
    if (refusal.fault == host::Fault::kNotReady) {
      const int64_t left_ms = deadline_ms - files.MonotonicMs();
      if (left_ms <= 0) break;
      DrawBeforeWait(watch);
      files.WaitReadable(file.handle, static_cast<int>(std::min<int64_t>(left_ms, kStreamPollMs)));
      continue;
    }
    if (refusal.fault != host::Fault::kNone)
      return HostFailure(file.board_file, site, FileOp::kRead, refusal);
    if (bytes.empty()) break;  // the writer is gone: end of file
    field += bytes;
  }
  return field;
}

Result<host::FileStatus> StatusOfFile(const OpenFile& file, FailSite site) {
  host::FileStatus status;
  const host::Refusal refusal = host::Files().StatusOf(file.handle, &status);
  if (refusal.fault != host::Fault::kNone)
    return HostFailure(file.board_file, site, FileOp::kRead, refusal);
  return status;
}

Result<std::string> ReadFileAt(const OpenFile& file, int64_t offset, size_t count, FailSite site) {
  std::string bytes;
  const host::Refusal refusal = host::Files().ReadAt(file.handle, offset, count, &bytes);
  if (refusal.fault != host::Fault::kNone)
    return HostFailure(file.board_file, site, FileOp::kRead, refusal);
  return bytes;
}

host::FileFacts DescribeFoundFile(const BoardFile& file) {
  return host::Files().DescribeFile(file.located.host_path);
}

host::Refusal MayAccessFile(const BoardFile& file, host::Permission permission) {
  const std::string& path = file.located.host_path;
  if (permission != host::Permission::kCreateIn) return host::Files().MayAccess(path, permission);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return host::Files().MayAccess(folder, permission);
}

// The lock is the run's own, taken on a handle of its own: closing the
// handle lets it go, and another run that met it meanwhile only waits its
// next try.
LockProbe ProbeLock(const BoardFile& file, host::Sharing sharing) {
  LockProbe probe;
  const host::Opened opened =
      OpenDosFile(file, host::Access::kReadWrite, file.located.kind, sharing);
  if (opened.fault != host::Fault::kNone) {
    probe.open = {opened.fault, opened.os_error};
    return probe;
  }
  host::FileSystem& files = host::Files();
  probe.lock = files.LockWholeFile(opened.handle);
  if (probe.lock.fault == host::Fault::kLocked) probe.holder = files.LockHolder(opened.handle);
  files.CloseHandle(opened.handle);
  return probe;
}
