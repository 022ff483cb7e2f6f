#pragma once
// The seam for the file operations the programs use: the kinds of refusal,
// what a lookup finds, and an interface with the host's implementation
// behind it. Tests put a fake in its place to reach refusals and races a
// real file system gives only by chance.

#include <cstddef>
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
  kForeignLink,     // a link below a drive's folder that neither the run's user nor root owns
  kOther,           // anything else, EISDIR among them
};

/// What a located entry is. A stream (a FIFO, a socket, a device that no
/// DOS name stands for) has no size and may have no peer: it must never
/// block a run.
enum class FileKind { kPlain, kDevice, kStream };

struct Located {
  Fault fault = Fault::kNone;  // kPathMissing, kNoDevice, ... when not found
  std::string host_path;       // where the file is, or where to create it
  bool exists = false;
  FileKind kind = FileKind::kPlain;  // kPlain too for a file not there yet
  // The file's name is a link the run may follow (or a device's node); any
  // other link that appears there after the lookup is refused by the open.
  bool follow_link = false;
  uint64_t device = 0;  // with the inode: which file the lookup found,
  uint64_t inode = 0;   // to tell it from one put in its place later
  // When the lookup stopped short: the component it could not go on with
  // (missing, or not a folder), and host_path is the folder it was looked
  // for in.
  std::string stopped_at;
};

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

struct Opened {
  int handle = -1;
  Fault fault = Fault::kNone;
};

struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
};

/// The file operations of a run. The host's implementation is the POSIX
/// one (host/files.cc; each operation is documented in host/files.h);
/// tests fake it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual char CurrentDrive(std::span<const std::string_view> environment) = 0;
  virtual bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                                std::string* directory) = 0;
  virtual Located LocateDosPath(std::span<const std::string_view> environment,
                                std::string_view dos_path) = 0;
  virtual Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind,
                              bool follow_link) = 0;
  virtual Fault CreateHostFile(const std::string& host_path) = 0;
  virtual Fault LockWholeFile(int handle) = 0;
  virtual Fault ReadSome(int handle, size_t count, std::string* bytes) = 0;
  virtual bool WaitReadable(int handle, int timeout_ms) = 0;
  virtual Fault StatusOf(int handle, FileStatus* status) = 0;
  virtual Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) = 0;
  virtual Fault WriteAt(int handle, int64_t offset, std::string_view bytes) = 0;
  virtual Fault Truncate(int handle, int64_t size) = 0;
  virtual Fault CloseHandle(int handle) = 0;
  /// The pause between tries of a file another run holds.
  virtual void Sleep(int milliseconds) = 0;
  /// Milliseconds of a clock that never steps back: the deadline of a
  /// stalled stream is read from it.
  virtual int64_t MonotonicMs() = 0;
};

/// The OS's reason behind the latest refusal a host file operation
/// returned: its fault and the errno it came from (0 when it came from no
/// errno, as a short write). Kept like errno itself, but only a refusal
/// changes it, so it still holds when the run reports the fault.
struct Refusal {
  Fault fault = Fault::kNone;
  int os_error = 0;
};
Refusal LastRefusal();
/// Forgets the latest refusal: a step that starts has seen none yet.
void ForgetRefusal();

/// What a drive letter stands for on the host: known when it is mapped or
/// is the default drive C (the host's root).
struct DriveMapping {
  bool known = false;
  bool mapped = false;  // by CALLINK_DRIVE_<letter>, not the default
  std::string directory;
};
DriveMapping DriveMappingOf(std::span<const std::string_view> environment, char drive);

/// The file system the run uses: the host's, unless one was installed.
FileSystem& Files();

/// Installs `files` in place of the host's (null: the host's again).
void SetFiles(FileSystem* files);

}  // namespace host
