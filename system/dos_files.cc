#include "system/dos_files.h"

#include "system/break_watch.h"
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

Status ResolveDosFile(RunState& run, BoardFile& file, FailSite site) {
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  run.report.board_file = &file;
  host::ForgetRefusal();
  const DriveMap& drives = *file.drives;
  const std::string_view composed = file.composed;
  CurrentDirectories directories;
  // Finding the drive of the working directory takes a realpath of every
  // mapped drive; a path that names its drive does not need it.
  if (NeedsCurrentDrive(composed)) directories.current_drive = CurrentDrive(drives);
  directories.directory_of = [&drives](char drive, std::string* directory) {
    return CurrentDirectory(drives, drive, directory);
  };
  ResolvedPath resolved = ResolvePath(run.edition, composed, directories);
  if (resolved.error != 0) return Failure{resolved.error, site};
  file.resolved = std::move(resolved.path);
  return {};
}

Status FindDosFile(RunState& run, BoardFile& file, FailSite site) {
  if (Status resolved = ResolveDosFile(run, file, site); !resolved.Ok()) return resolved;
  return LocateDosFile(file, site);
}

Status LocateDosFile(BoardFile& file, FailSite site) {
  file.located = LocateDosPath(*file.drives, file.resolved, std::move(file.located.host_path));
  if (file.located.fault != host::Fault::kNone)
    return Failure{ErrorNumberFor(file.located.fault, FileOp::kOpen), site};
  return {};
}

namespace {

Status CreateMissing(const std::string& host_path, FailSite site) {
  const host::Fault fault = host::Files().CreateHostFile(host_path);
  if (fault != host::Fault::kNone) return Failure{ErrorNumberFor(fault, FileOp::kCreate), site};
  return {};
}

}  // namespace

Result<host::Opened> OpenOrCreate(const Located& located, host::Sharing sharing,
                                  FailSite create_site) {
  if (!located.exists) {
    if (Status created = CreateMissing(located.host_path, create_site); !created.Ok())
      return created.Error();
  }
  host::FileSystem& files = host::Files();
  auto open = [&] {
    return files.OpenHostFile(located.host_path, host::Access::kReadWrite, located.kind,
                              located.follow_link, sharing);
  };
  host::Opened opened = open();
  if (opened.fault == host::Fault::kFileMissing) {
    if (Status created = CreateMissing(located.host_path, create_site); !created.Ok())
      return created.Error();
    opened = open();
  }
  return opened;
}
