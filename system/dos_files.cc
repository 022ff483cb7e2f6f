#include "system/dos_files.h"

#include "system/break_watch.h"
#include "system/file_names.h"
#include "system/run_end.h"

std::string ResolveDosName(const Edition& edition, std::span<const std::string_view> environment,
                           std::string_view composed, FailSite site) {
  BreakCheck();
  host::FileSystem& files = host::Files();
  CurrentDirectories directories;
  // Finding the drive of the working directory takes a realpath of every
  // mapped drive; a path that names its drive does not need it.
  if (NeedsCurrentDrive(composed)) directories.current_drive = files.CurrentDrive(environment);
  directories.directory_of = [environment, &files](char drive, std::string* directory) {
    return files.CurrentDirectory(environment, drive, directory);
  };
  ResolvedPath resolved = ResolvePath(edition, composed, directories);
  if (resolved.error != 0) Fail(resolved.error, site);
  return std::move(resolved.path);
}

host::Located LocateDosFile(std::span<const std::string_view> environment,
                            const std::string& dos_path, FailSite site) {
  host::Located located = host::Files().LocateDosPath(environment, dos_path);
  if (located.fault != host::Fault::kNone) Fail(ErrorNumberFor(located.fault, FileOp::kOpen), site);
  return located;
}

host::Located FindDosFile(const Edition& edition, std::span<const std::string_view> environment,
                          std::string_view composed, FailSite site) {
  return LocateDosFile(environment, ResolveDosName(edition, environment, composed, site), site);
}

namespace {

void CreateMissing(const std::string& host_path, FailSite site) {
  const host::Fault fault = host::Files().CreateHostFile(host_path);
  if (fault != host::Fault::kNone) Fail(ErrorNumberFor(fault, FileOp::kCreate), site);
}

}  // namespace

host::Opened OpenOrCreate(const host::Located& located, FailSite create_site) {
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
