#pragma once
// The host file system seen as DOS drives: drive letters mapped to host
// directories, case-insensitive name lookup, and file operations whose
// refusals come back as one of a few kinds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

/// Why the host refused a file operation, in the terms the programs act on.
enum class Fault {
  kNone,
  kFileMissing,     // ENOENT on the file itself
  kPathMissing,     // ENOENT/ENOTDIR on a directory of the path, ELOOP
  kAccessDenied,    // EACCES, EPERM
  kWriteProtected,  // EROFS
  kLocked,          // another process holds the lock
  kNoLocks,         // ENOLCK, or locks refused by the file system
  kNoSpace,         // ENOSPC, EDQUOT
  kTooLarge,        // EFBIG
  kShortWrite,      // fewer bytes accepted than written
  kNotReady,        // EAGAIN on a read: a FIFO or device has nothing yet
  kNoHandles,       // EMFILE, ENFILE
  kNoMemory,        // ENOMEM
  kIo,              // EIO
  kNoDevice,        // ENXIO, ENODEV, unmapped drive, unavailable device
  kNameTooLong,     // ENAMETOOLONG
  kOther,           // anything else, EISDIR among them
};

/// The fault for an errno value; `on_directory` tells an ENOENT on a
/// directory of the path from one on the file itself.
Fault FaultFromErrno(int error, bool on_directory);

/// The drive letter whose mapped directory holds the working directory.
char CurrentDrive(std::span<const std::string_view> environment);

/// The current directory of a drive as DOS reports it: upper case, '\'
/// separators, no leading or trailing '\' (empty for the root). False when
/// the drive is not mapped.
bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                      std::string* directory);

/// What a located entry is. A stream (a FIFO, a socket, a device that no
/// DOS name stands for) has no size and may have no peer: it must never
/// block a run.
enum class FileKind { kPlain, kDevice, kStream };

struct Located {
  Fault fault = Fault::kNone;  // kPathMissing, kNoDevice, ... when not found
  std::string host_path;       // where the file is, or where to create it
  bool exists = false;
  FileKind kind = FileKind::kPlain;  // kPlain too for a file not there yet
};

/// Finds the host file for a resolved DOS path ("C:\MAX\LASTUS01.BBS") or a
/// device name ("LPT1:..."). Each component matches the entry of the same
/// name, or else the first entry in byte order equal ignoring ASCII case; a
/// missing last component gives the path to create it under, as spelled.
Located LocateDosPath(std::span<const std::string_view> environment, std::string_view dos_path);

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

struct Opened {
  int handle = -1;
  Fault fault = Fault::kNone;
};

/// Opens a file; only a DOS device is opened in blocking mode, so that a
/// FIFO with no peer (even one that took a plain file's place meanwhile)
/// never holds the run.
Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind = FileKind::kPlain);

/// Creates an empty file (never truncating one that appeared meanwhile).
Fault CreateHostFile(const std::string& host_path);

/// Write lock over the whole file, held until the handle is closed: an
/// open-file-description lock, or a process lock where those are missing.
Fault LockWholeFile(int handle);

/// One read(2) of at most `count` bytes at the current position; kNotReady
/// when a stream has nothing to give yet.
Fault ReadSome(int handle, size_t count, std::string* bytes);

/// Waits up to `timeout_ms` for a stream to have bytes (or its end); false
/// when the time ran out.
bool WaitReadable(int handle, int timeout_ms);

struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
};

/// What the file open on `handle` is (device and inode) and how long.
Fault StatusOf(int handle, FileStatus* status);

/// Whether `host_path` names the file `status` describes: false when that
/// file was removed or replaced meanwhile.
bool PathNames(const std::string& host_path, const FileStatus& status);

Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes);
/// Writes every byte at `offset`; a short write is kShortWrite.
Fault WriteAt(int handle, int64_t offset, std::string_view bytes);
Fault Truncate(int handle, int64_t size);
Fault CloseHandle(int handle);

}  // namespace host
