#include "system/dos_files.h"

#include "system/break_watch.h"
#include "system/file_names.h"
#include "system/run_end.h"

std::string ResolveDosName(const Edition& edition, const DriveMap& drives,
                           std::string_view composed, FailSite site) {
  BreakCheck();
  CurrentDirectories directories;
  // Finding the drive of the working directory takes a realpath of every
  // mapped drive; a path that names its drive does not need it.
  if (NeedsCurrentDrive(composed)) directories.current_drive = CurrentDrive(drives);
  directories.directory_of = [&drives](char drive, std::string* directory) {
    return CurrentDirectory(drives, drive, directory);
  };
  ResolvedPath resolved = ResolvePath(edition, composed, directories);
  if (resolved.error != 0) Fail(resolved.error, site);
  return std::move(resolved.path);
}

Located LocateDosFile(const DriveMap& drives, const std::string& dos_path, FailSite site) {
  Located located = LocateDosPath(drives, dos_path);
  if (located.fault != host::Fault::kNone) Fail(ErrorNumberFor(located.fault, FileOp::kOpen), site);
  return located;
}

Located FindDosFile(const Edition& edition, const DriveMap& drives, std::string_view composed,
                    FailSite site) {
  return LocateDosFile(drives, ResolveDosName(edition, drives, composed, site), site);
}

namespace {

void CreateMissing(const std::string& host_path, FailSite site) {
  const host::Fault fault = host::Files().CreateHostFile(host_path);
  if (fault != host::Fault::kNone) Fail(ErrorNumberFor(fault, FileOp::kCreate), site);
}

}  // namespace

host::Opened OpenOrCreate(const Located& located, FailSite create_site) {
  if (!located.exists) CreateMissing(located.host_path, create_site);
  host::FileSystem& files = host::Files();
  auto open = [&] {
    return files.OpenHostFile(located.host_path, host::Access::kReadWrite, located.kind,
                              located.follow_link);
  };
  host::Opened opened = open();
  if (opened.fault == host::Fault::kFileMissing) {
    CreateMissing(located.host_path, create_site);
    opened = open();
  }
  return opened;
}
