#include "system/files.h"

#include <array>

#include "host/signals.h"
#include "system/failure.h"
#include "system/file_names.h"
#include "system/formats.h"

namespace {

// The programs never hold more than one file open; a few slots spare.
std::array<OpenFile, 4>& Registry() {
  static std::array<OpenFile, 4> registry;
  return registry;
}

// Puts the file back as it was when it was opened: the bytes the buffer
// overwrote, and the old length.
void RestoreFile(const OpenFile& file) {
  if (file.restore_size < 0) return;
  host::WriteAt(file.handle, file.write_at, file.restore_bytes);
  host::Truncate(file.handle, file.restore_size);
}

int WriteOut(OpenFile& file) {
  if (file.buffer.empty()) return 0;
  host::HoldTermination();
  const host::Fault fault = host::WriteAt(file.handle, file.write_at, file.buffer);
  if (fault != host::Fault::kNone) RestoreFile(file);
  host::ReleaseTermination();
  if (fault != host::Fault::kNone) return ErrorNumberFor(fault, FileOp::kWrite);
  file.write_at += static_cast<int64_t>(file.buffer.size());
  file.buffer.clear();
  return 0;
}

int WriteErrorNumber(host::Fault fault) {
  switch (fault) {
    case host::Fault::kNoSpace:
    case host::Fault::kTooLarge:
    case host::Fault::kShortWrite: return errors::kDiskFull;
    case host::Fault::kLocked:
    case host::Fault::kWriteProtected: return errors::kPermissionDenied;
    default: return errors::kPathFileAccess;
  }
}

}  // namespace

OpenFile& TrackOpenFile(int handle) {
  for (OpenFile& file : Registry()) {
    if (!file.in_use) {
      file = OpenFile{};
      file.in_use = true;
      file.handle = handle;
      return file;
    }
  }
  // Unreachable with one file open at a time; never lose track of a handle.
  OpenFile& last = Registry().back();
  host::CloseHandle(last.handle);
  last = OpenFile{};
  last.in_use = true;
  last.handle = handle;
  return last;
}

OpenFile* FirstOpenFile() {
  for (OpenFile& file : Registry())
    if (file.in_use) return &file;
  return nullptr;
}

int WriteToFile(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t room = formats::kWriteBufferSize - file.buffer.size();
    const size_t take = bytes.size() < room ? bytes.size() : room;
    file.buffer.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (file.buffer.size() == formats::kWriteBufferSize) {
      if (const int error = WriteOut(file)) return error;
    }
  }
  return 0;
}

int CloseOpenFile(OpenFile& file) {
  const bool writes = !file.buffer.empty();
  int error = WriteOut(file);
  const host::Fault closed = host::CloseHandle(file.handle);
  // A host may report a write it deferred (network volumes, quotas) only at
  // the close: after writing, a refused close means the bytes may be lost.
  if (error == 0 && writes && closed != host::Fault::kNone)
    error = ErrorNumberFor(closed, FileOp::kWrite);
  file = OpenFile{};
  return error;
}

int ErrorNumberFor(host::Fault fault, FileOp op) {
  if (op == FileOp::kWrite) return WriteErrorNumber(fault);
  switch (fault) {
    case host::Fault::kNone: return 0;
    case host::Fault::kPathMissing: return errors::kPathNotFound;
    case host::Fault::kWriteProtected:
    case host::Fault::kLocked:
    case host::Fault::kNotReady: return errors::kPermissionDenied;
    case host::Fault::kNoLocks: return errors::kAdvancedFeature;
    case host::Fault::kNoSpace:
      return op == FileOp::kCreate ? errors::kTooManyFiles : errors::kDiskFull;
    case host::Fault::kTooLarge:
    case host::Fault::kShortWrite: return errors::kDiskFull;
    case host::Fault::kNoMemory: return errors::kOutOfMemory;
    case host::Fault::kIo: return errors::kDeviceIoError;
    case host::Fault::kNoDevice: return errors::kDeviceUnavailable;
    case host::Fault::kNameTooLong: return errors::kBadFileName;
    case host::Fault::kFileMissing:
    case host::Fault::kAccessDenied:
    case host::Fault::kNoHandles:
    case host::Fault::kOther: return errors::kPathFileAccess;
  }
  return errors::kPathFileAccess;
}

host::Located FindDosFile(const Edition& edition, std::span<const std::string_view> environment,
                          std::string_view composed, FailSite site) {
  BreakCheck();
  CurrentDirectories directories;
  // Finding the drive of the working directory takes a realpath of every
  // mapped drive; a path that names its drive does not need it.
  if (NeedsCurrentDrive(composed)) directories.current_drive = host::CurrentDrive(environment);
  directories.directory_of = [environment](char drive, std::string* directory) {
    return host::CurrentDirectory(environment, drive, directory);
  };
  const ResolvedPath resolved = ResolvePath(edition, composed, directories);
  if (resolved.error != 0) Fail(resolved.error, site);
  host::Located located = host::LocateDosPath(environment, resolved.path);
  if (located.fault != host::Fault::kNone) Fail(ErrorNumberFor(located.fault, FileOp::kOpen), site);
  return located;
}

namespace {

void CreateMissing(const std::string& host_path, FailSite site) {
  const host::Fault fault = host::CreateHostFile(host_path);
  if (fault != host::Fault::kNone) Fail(ErrorNumberFor(fault, FileOp::kCreate), site);
}

}  // namespace

host::Opened OpenOrCreate(const host::Located& located, FailSite create_site) {
  if (!located.exists) CreateMissing(located.host_path, create_site);
  host::Opened opened =
      host::OpenHostFile(located.host_path, host::Access::kReadWrite, located.kind);
  if (opened.fault == host::Fault::kFileMissing) {
    CreateMissing(located.host_path, create_site);
    opened = host::OpenHostFile(located.host_path, host::Access::kReadWrite, located.kind);
  }
  return opened;
}
