#pragma once
// The seam for the file operations the programs use: the kinds of refusal
// and the operations an operating system gives, with the host's
// implementation behind them. Drives, DOS names and the case-blind lookup
// sit above it (system/). Tests put a fake in its place to reach refusals
// and races a real file system gives only by chance.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// Why the host refused a file operation, in the terms the programs act on.
enum class Fault {
  kNone,
  kFileMissing,      // ENOENT on the file itself
  kPathMissing,      // ENOENT/ENOTDIR on a directory of the path, ELOOP
  kAccessDenied,     // EACCES, EPERM
  kWriteProtected,   // EROFS
  kLocked,           // another process holds the lock
  kNoLocks,          // ENOLCK, or locks refused by the file system
  kNoSpace,          // ENOSPC, EDQUOT
  kTooLarge,         // EFBIG
  kShortWrite,       // fewer bytes accepted than written
  kNotReady,         // EAGAIN on a read: a FIFO or device has nothing yet
  kNoHandles,        // EMFILE, ENFILE
  kNoMemory,         // ENOMEM
  kIo,               // EIO
  kNoDevice,         // ENXIO, ENODEV, unmapped drive, unavailable device
  kNameTooLong,      // ENAMETOOLONG
  kForeignLink,      // a link below a drive's folder that neither the run's user nor root owns
  kForeignHardLink,  // a file of several names whose owner is not its folder's owner
  kOther,            // anything else, EISDIR among them
};

/// How a file is opened. A stream (a FIFO, a socket, a device that no DOS
/// name stands for) has no size and may have no peer: it must never block a
/// run, so only a DOS device is opened in blocking mode.
enum class FileKind { kPlain, kDevice, kStream };

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

/// What an open lets other opens of the same file do meanwhile, as the DOS
/// share modes say it: a host without share modes (POSIX) opens alike for
/// both and leaves the exclusion to the lock.
enum class Sharing {
  kDenyNone,   // others may read and write
  kDenyWrite,  // others may only read; an open for writing is refused (kLocked)
};

/// A refusal as the OS gave it: its fault and the errno it came from (0
/// when it came from none, as a short write). An operation that was not
/// refused gives kNone.
struct Refusal {
  Fault fault = Fault::kNone;
  int os_error = 0;
};

struct Opened {
  int handle = -1;
  Fault fault = Fault::kNone;
  int os_error = 0;  // the errno behind `fault`
};

enum class EntryType { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  EntryType type = EntryType::kRegular;
  uint32_t owner = 0;
  uint64_t links = 1;  // the names the file has
};

/// What a name in a folder is: its type, its owner and which file it is.
struct EntryStatus {
  Fault fault = Fault::kNone;  // kFileMissing when nothing has the name
  EntryType type = EntryType::kRegular;
  uint32_t owner = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int os_error = 0;    // the errno behind `fault`
  uint64_t links = 1;  // the names the file has
};

/// What a name leads to, as the sysop's check of a board file describes it.
enum class FileType { kRegular, kDirectory, kFifo, kSocket, kCharDevice, kBlockDevice, kOther };

struct FileFacts {
  Fault fault = Fault::kNone;  // kFileMissing when nothing has the name
  int os_error = 0;            // the errno behind `fault`
  FileType type = FileType::kRegular;
  int64_t size = 0;
  bool owner_known = false;  // a host without user numbers (Windows) names no owner
  uint32_t owner = 0;
  std::string owner_name;  // empty when the system has no name for the number
};

/// What the run's user may do with a file: read it, write it, or make a
/// new file in it (a folder).
enum class Permission { kRead, kWrite, kCreateIn };

/// The file operations an operating system gives, each as one call that
/// gives back its own refusal. The host's implementation is its operating
/// system's (host/posix/files.cc, host/windows/files.cc); tests fake it.
class FileSystem {
 public:
  /// lstat: a link as itself.
  virtual EntryStatus LinkStatus(const std::string& path) = 0;
  /// stat: what a link leads to.
  virtual EntryStatus PathStatus(const std::string& path) = 0;
  /// The names in a folder, "." and ".." left out, in the host's order. A
  /// missing folder is kPathMissing.
  virtual Refusal ListFolder(const std::string& path, std::vector<std::string>* names) = 0;
  /// The path with every link and "." or ".." resolved; false when it
  /// cannot be.
  virtual bool CanonicalPath(const std::string& path, std::string* canonical) = 0;
  /// The process's working directory, canonical; false when unreadable.
  virtual bool WorkingDirectory(std::string* path) = 0;
  /// The user the run runs as.
  virtual uint32_t UserId() = 0;
  /// Opens a file, in blocking mode only for kDevice. Without
  /// `follow_link`, a link at the name (one put there after the lookup) is
  /// kForeignLink. An open that another's share mode refuses is kLocked.
  virtual Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind,
                              bool follow_link, Sharing sharing) = 0;
  /// Creates an empty file (never truncating one that appeared meanwhile,
  /// never following a link).
  virtual Refusal CreateHostFile(const std::string& host_path) = 0;

  // The walk to a board file holds each folder it has checked by a handle
  // and goes on from it, so that a folder swapped for a link meanwhile
  // leads nowhere else. The handles are closed with CloseHandle.

  /// Opens a folder by its path, links followed: where a walk starts (a
  /// drive's folder as configured, or the root for a link's absolute
  /// target). The handle only walks and lists, it reads no bytes.
  virtual Opened OpenFolder(const std::string& path) = 0;
  /// Opens the entry `name` of `folder` to walk through ("..": the folder
  /// above), a link as itself: StatusOf tells which it is, ReadLinkAt with
  /// an empty name reads that very link.
  virtual Opened OpenEntryAt(int folder, const std::string& name) = 0;
  /// What the entry `name` of `folder` is, a link as itself.
  virtual EntryStatus EntryStatusAt(int folder, const std::string& name) = 0;
  /// The target of the link `name` in `folder`, or of the link `folder` is
  /// a handle to when `name` is empty.
  virtual Refusal ReadLinkAt(int folder, const std::string& name, std::string* target) = 0;
  /// The names in `folder`, "." and ".." left out, in the host's order.
  virtual Refusal ListFolderAt(int folder, std::vector<std::string>* names) = 0;
  /// Opens the file `name` of `folder` as OpenHostFile does, never through
  /// a link at the name (kForeignLink).
  virtual Opened OpenFileAt(int folder, const std::string& name, Access access, FileKind kind,
                            Sharing sharing) = 0;
  /// Creates an empty file `name` in `folder` as CreateHostFile does.
  virtual Refusal CreateFileAt(int folder, const std::string& name) = 0;
  /// Write lock over the whole file, held until the handle is closed: an
  /// open-file-description lock, or a process lock where those are missing.
  virtual Refusal LockWholeFile(int handle) = 0;
  /// One read of at most `count` bytes at the current position; kNotReady
  /// when a stream has nothing to give yet.
  virtual Refusal ReadSome(int handle, size_t count, std::string* bytes) = 0;
  /// Waits up to `timeout_ms` for a stream to have bytes (or its end);
  /// false when the time ran out.
  virtual bool WaitReadable(int handle, int timeout_ms) = 0;
  /// What the file open on `handle` is (device and inode, type, owner,
  /// names) and how long.
  virtual Refusal StatusOf(int handle, FileStatus* status) = 0;
  virtual Refusal ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) = 0;
  /// Writes every byte at `offset`; a short write is kShortWrite.
  virtual Refusal WriteAt(int handle, int64_t offset, std::string_view bytes) = 0;
  virtual Refusal Truncate(int handle, int64_t size) = 0;
  /// The note an append keeps on the file it writes while it writes, so
  /// that the next run can put right a record a kill cut short: the note
  /// kept now (false when there is none, or the file system keeps none);
  /// keeping one (false when it cannot be kept); and letting it go.
  virtual bool ReadAppendNote(int handle, std::string* note) = 0;
  virtual bool KeepAppendNote(int handle, std::string_view note) = 0;
  virtual void DropAppendNote(int handle) = 0;
  virtual Refusal CloseHandle(int handle) = 0;
  /// The pause between tries of a file another run holds.
  virtual void Sleep(int milliseconds) = 0;
  /// Milliseconds of a clock that never steps back: the deadline of a
  /// stalled stream is read from it.
  virtual int64_t MonotonicMs() = 0;
  /// What the name leads to (following links): its type, size and owner.
  virtual FileFacts DescribeFile(const std::string& path) = 0;
  /// Whether the run's user may do `permission` with `path`, as the host
  /// decides for an open (the effective user, access(2)-like): kNone when
  /// it may, else the refusal an open would meet. Opens nothing.
  virtual Refusal MayAccess(const std::string& path, Permission permission) = 0;
  /// The process that holds the lock LockWholeFile just refused on
  /// `handle`: its id, or 0 when the host does not say (an
  /// open-file-description lock names no process).
  virtual int64_t LockHolder(int handle) = 0;

 protected:
  // Nothing is destroyed through the seam: the host's lives as long as the
  // process (and, trivially destroyed, costs the exit nothing), a test's
  // fake as long as its test.
  ~FileSystem() = default;
};

/// The errno values the lookup above the seam gives its own stops.
extern const int kNoSuchEntryError;  // ENOENT: the component is not there
extern const int kNotAFolderError;   // ENOTDIR: the component is no folder
extern const int kLinkLoopError;     // ELOOP: more links on the way than a walk follows

/// The folder a drive letter stands for when no CALLINK_DRIVE_<letter> maps
/// it: on POSIX only C, the root ("/"); on Windows each drive the system
/// has, as its root ("D:/"). Empty for a letter the host has no drive for.
std::string_view NativeDriveFolder(char drive);

/// The file system every run uses: the host's (the operating system is the
/// process's own, so there is one), unless a test installed its fake.
FileSystem& Files();

/// Installs `files` in place of the host's (null: the host's again).
void SetFiles(FileSystem* files);

}  // namespace host
