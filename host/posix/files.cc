#include "host/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/clock.h"
#include "host/process.h"

namespace host {

const int kNoSuchEntryError = ENOENT;
const int kNotAFolderError = ENOTDIR;
const int kLinkLoopError = ELOOP;

Refusal RefusalFromErrno(int error, bool on_directory) {
  return {FaultKind(error, on_directory), error};
}

Fault FaultKind(int error, bool on_directory) {
  switch (error) {
    case ENOENT: return on_directory ? Fault::kPathMissing : Fault::kFileMissing;
    case ENOTDIR:
    case ELOOP: return Fault::kPathMissing;
    case EACCES:
    case EPERM: return Fault::kAccessDenied;
    case EROFS: return Fault::kWriteProtected;
    case EAGAIN:  // a mandatory lock in the way
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return Fault::kLocked;
    case ENOLCK: return Fault::kNoLocks;
    case ENOSPC:
    case EDQUOT: return Fault::kNoSpace;
    case EFBIG: return Fault::kTooLarge;
    case EMFILE:
    case ENFILE: return Fault::kNoHandles;
    case ENOMEM: return Fault::kNoMemory;
    case EIO: return Fault::kIo;
    case ENXIO:
    case ENODEV: return Fault::kNoDevice;
    case ENAMETOOLONG: return Fault::kNameTooLong;
    default:
      // Also for 0: whoever asks has seen a refusal, so it is never kNone.
      return Fault::kOther;
  }
}

namespace {

// The POSIX operations behind the seam.
class PosixFileSystem final : public FileSystem {
 public:
  EntryStatus LinkStatus(const std::string& path) override;
  EntryStatus PathStatus(const std::string& path) override;
  Refusal ListFolder(const std::string& path, std::vector<std::string>* names) override;
  bool CanonicalPath(const std::string& path, std::string* canonical) override;
  bool WorkingDirectory(std::string* path) override;
  uint32_t UserId() override { return static_cast<uint32_t>(geteuid()); }
  Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind, bool follow_link,
                      Sharing sharing) override;
  Refusal CreateHostFile(const std::string& host_path) override;
  Opened OpenFolder(const std::string& path) override;
  Opened OpenEntryAt(int folder, const std::string& name) override;
  EntryStatus EntryStatusAt(int folder, const std::string& name) override;
  Refusal ReadLinkAt(int folder, const std::string& name, std::string* target) override;
  Refusal ListFolderAt(int folder, std::vector<std::string>* names) override;
  Opened OpenFileAt(int folder, const std::string& name, Access access, FileKind kind,
                    Sharing sharing) override;
  Refusal CreateFileAt(int folder, const std::string& name) override;
  Refusal LockWholeFile(int handle) override;
  Refusal ReadSome(int handle, size_t count, std::string* bytes) override;
  bool WaitReadable(int handle, int timeout_ms) override;
  Refusal StatusOf(int handle, FileStatus* status) override;
  Refusal ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) override;
  Refusal WriteAt(int handle, int64_t offset, std::string_view bytes) override;
  Refusal Truncate(int handle, int64_t size) override;
  bool ReadAppendNote(int handle, std::string* note) override;
  bool KeepAppendNote(int handle, std::string_view note) override;
  void DropAppendNote(int handle) override;
  Refusal CloseHandle(int handle) override;
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
  int64_t MonotonicMs() override { return host::MonotonicMs(); }
  FileFacts DescribeFile(const std::string& path) override;
  Refusal MayAccess(const std::string& path, Permission permission) override;
  int64_t LockHolder(int handle) override;
};

EntryType TypeOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return EntryType::kRegular;
  if (S_ISDIR(status.st_mode)) return EntryType::kDirectory;
  if (S_ISLNK(status.st_mode)) return EntryType::kLink;
  return EntryType::kOther;
}

EntryStatus Described(int result, const struct stat& status) {
  EntryStatus entry;
  if (result != 0) {
    entry.os_error = errno;
    entry.fault = FaultKind(errno, false);
    return entry;
  }
  entry.type = TypeOf(status);
  entry.owner = static_cast<uint32_t>(status.st_uid);
  entry.device = static_cast<uint64_t>(status.st_dev);
  entry.inode = static_cast<uint64_t>(status.st_ino);
  entry.links = static_cast<uint64_t>(status.st_nlink);
  return entry;
}

// Takes a string the C library allocated.
bool Adopt(char* allocated, std::string* text) {
  if (allocated == nullptr) return false;
  *text = allocated;
  free(allocated);
  return true;
}

}  // namespace

EntryStatus PosixFileSystem::LinkStatus(const std::string& path) {
  struct stat status;
  const int result = lstat(path.c_str(), &status);
  return Described(result, status);
}

EntryStatus PosixFileSystem::PathStatus(const std::string& path) {
  struct stat status;
  const int result = stat(path.c_str(), &status);
  return Described(result, status);
}

namespace {

// The names a folder stream gives, "." and ".." left out; the stream is
// closed.
void ReadNames(DIR* stream, std::vector<std::string>* names) {
  while (const dirent* item = readdir(stream)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(stream);
}

}  // namespace

Refusal PosixFileSystem::ListFolder(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* stream = opendir(path.c_str());
  if (stream == nullptr) return RefusalFromErrno(errno, true);
  ReadNames(stream, names);
  return {};
}

bool PosixFileSystem::CanonicalPath(const std::string& path, std::string* canonical) {
  return Adopt(realpath(path.c_str(), nullptr), canonical);
}

bool PosixFileSystem::WorkingDirectory(std::string* path) {
  return Adopt(getcwd(nullptr, 0), path);
}

namespace {

int OpenFlags(Access access) {
  switch (access) {
    case Access::kReadWrite: return O_RDWR;
    case Access::kWriteOnly: return O_WRONLY;
    case Access::kReadOnly: break;
  }
  return O_RDONLY;
}

int OpenRetrying(int folder, const std::string& name, int flags, mode_t mode = 0) {
  int handle;
  do {
    handle = openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

int OpenRetrying(const std::string& host_path, int flags, mode_t mode = 0) {
  return OpenRetrying(AT_FDCWD, host_path, flags, mode);
}

// A handle for walking: it names a folder (or a link), it reads nothing.
#ifdef O_PATH
constexpr int kWalkFlags = O_PATH;
#else
constexpr int kWalkFlags = O_RDONLY;
#endif

Opened OpenedOrRefused(int handle, bool on_directory) {
  if (handle >= 0) return {handle, Fault::kNone, 0};
  const Refusal refusal = RefusalFromErrno(errno, on_directory);
  return {-1, refusal.fault, refusal.os_error};
}

Opened OpenFile(int folder, const std::string& name, Access access, FileKind kind,
                bool follow_link) {
  Opened opened;
  const int blocking = kind == FileKind::kDevice ? 0 : O_NONBLOCK;
  // The directories on the way were looked up already; ELOOP is the name.
  const int no_follow = follow_link ? 0 : O_NOFOLLOW;
  opened.handle = OpenRetrying(folder, name, OpenFlags(access) | blocking | no_follow);
  if (opened.handle >= 0) return opened;
  const Refusal refusal = no_follow != 0 && errno == ELOOP ? Refusal{Fault::kForeignLink, 0}
                                                           : RefusalFromErrno(errno, false);
  opened.fault = refusal.fault;
  opened.os_error = refusal.os_error;
  return opened;
}

Refusal CreateFile(int folder, const std::string& name) {
  int handle = OpenRetrying(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0666);
  if (handle < 0) {
    // An entry that appeared meanwhile is left as it is.
    if (errno == EEXIST) return {};
    // With O_CREAT, ENOENT can only mean a missing directory.
    return RefusalFromErrno(errno, true);
  }
  return close(handle) == 0 ? Refusal{} : RefusalFromErrno(errno, false);
}

}  // namespace

// POSIX has no share modes: the info file's exclusion is its lock.
Opened PosixFileSystem::OpenHostFile(const std::string& host_path, Access access, FileKind kind,
                                     bool follow_link, Sharing /*sharing*/) {
  return OpenFile(AT_FDCWD, host_path, access, kind, follow_link);
}

Refusal PosixFileSystem::CreateHostFile(const std::string& host_path) {
  return CreateFile(AT_FDCWD, host_path);
}

Opened PosixFileSystem::OpenFolder(const std::string& path) {
  return OpenedOrRefused(OpenRetrying(path, kWalkFlags | O_DIRECTORY), true);
}

Opened PosixFileSystem::OpenEntryAt(int folder, const std::string& name) {
  return OpenedOrRefused(OpenRetrying(folder, name, kWalkFlags | O_NOFOLLOW), false);
}

EntryStatus PosixFileSystem::EntryStatusAt(int folder, const std::string& name) {
  struct stat status;
  const int result = fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
  return Described(result, status);
}

Refusal PosixFileSystem::ReadLinkAt(int folder, const std::string& name, std::string* target) {
  char bytes[4096];
  const ssize_t got = readlinkat(folder, name.c_str(), bytes, sizeof bytes);
  if (got < 0) return RefusalFromErrno(errno, false);
  // A target as long as the buffer may have been cut short.
  if (static_cast<size_t>(got) == sizeof bytes) return {Fault::kNameTooLong, ENAMETOOLONG};
  target->assign(bytes, static_cast<size_t>(got));
  return {};
}

// A walking handle reads no names: the folder is opened for reading from
// it, so that what is listed is the folder that was checked.
Refusal PosixFileSystem::ListFolderAt(int folder, std::vector<std::string>* names) {
  names->clear();
  const int handle = OpenRetrying(folder, ".", O_RDONLY | O_DIRECTORY);
  if (handle < 0) return RefusalFromErrno(errno, true);
  DIR* stream = fdopendir(handle);
  if (stream == nullptr) {
    const int error = errno;
    close(handle);
    return RefusalFromErrno(error, true);
  }
  ReadNames(stream, names);
  return {};
}

Opened PosixFileSystem::OpenFileAt(int folder, const std::string& name, Access access,
                                   FileKind kind, Sharing /*sharing*/) {
  return OpenFile(folder, name, access, kind, false);
}

Refusal PosixFileSystem::CreateFileAt(int folder, const std::string& name) {
  return CreateFile(folder, name);
}

namespace {

int SetWriteLock(int handle, int command) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however far it grows
  int result;
  do {
    result = fcntl(handle, command, &lock);
  } while (result < 0 && errno == EINTR);
  return result;
}

Refusal LockRefusal(int error) {
  switch (error) {
    case EAGAIN:
    case EACCES: return {Fault::kLocked, error};
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP: return {Fault::kNoLocks, error};
    default: return RefusalFromErrno(error, false);
  }
}

}  // namespace

Refusal PosixFileSystem::LockWholeFile(int handle) {
#ifdef F_OFD_SETLK
  if (SetWriteLock(handle, F_OFD_SETLK) == 0) return {};
  if (errno != EINVAL) return LockRefusal(errno);
#endif
  if (SetWriteLock(handle, F_SETLK) == 0) return {};
  return LockRefusal(errno);
}

Refusal PosixFileSystem::ReadSome(int handle, size_t count, std::string* bytes) {
  bytes->resize(count);
  ssize_t got;
  do {
    got = read(handle, bytes->data(), count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    bytes->clear();
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Fault::kNotReady, errno};
    return RefusalFromErrno(errno, false);
  }
  bytes->resize(static_cast<size_t>(got));
  return {};
}

bool PosixFileSystem::WaitReadable(int handle, int timeout_ms) {
  pollfd in{handle, POLLIN, 0};
  return poll(&in, 1, timeout_ms) > 0;
}

Refusal PosixFileSystem::StatusOf(int handle, FileStatus* status) {
  struct stat found;
  if (fstat(handle, &found) != 0) return RefusalFromErrno(errno, false);
  *status = {static_cast<uint64_t>(found.st_dev), static_cast<uint64_t>(found.st_ino),
             static_cast<int64_t>(found.st_size), TypeOf(found),
             static_cast<uint32_t>(found.st_uid), static_cast<uint64_t>(found.st_nlink)};
  return {};
}

Refusal PosixFileSystem::ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) {
  bytes->resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(handle, bytes->data() + done, count - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      bytes->clear();
      return RefusalFromErrno(errno, false);
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  return {};
}

Refusal PosixFileSystem::WriteAt(int handle, int64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = pwrite(handle, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return RefusalFromErrno(errno, false);
    if (put == 0) return {Fault::kShortWrite, 0};
    done += static_cast<size_t>(put);
  }
  return {};
}

Refusal PosixFileSystem::Truncate(int handle, int64_t size) {
  int result;
  do {
    result = ftruncate(handle, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  return result == 0 ? Refusal{} : RefusalFromErrno(errno, false);
}

namespace {

// An extended attribute of the info file itself: it goes where the file
// goes, and the mailer, which reads the file's bytes, never sees it.
constexpr const char* kAppendNoteName = "user.callink.append";
constexpr size_t kAppendNoteRoom = 64;

}  // namespace

bool PosixFileSystem::ReadAppendNote(int handle, std::string* note) {
  char bytes[kAppendNoteRoom];
  const ssize_t got = fgetxattr(handle, kAppendNoteName, bytes, sizeof bytes);
  if (got < 0) return false;
  note->assign(bytes, static_cast<size_t>(got));
  return true;
}

bool PosixFileSystem::KeepAppendNote(int handle, std::string_view note) {
  return fsetxattr(handle, kAppendNoteName, note.data(), note.size(), 0) == 0;
}

void PosixFileSystem::DropAppendNote(int handle) { fremovexattr(handle, kAppendNoteName); }

Refusal PosixFileSystem::CloseHandle(int handle) {
  // Not retried: the handle is gone even when close reports a failure.
  return close(handle) == 0 ? Refusal{} : RefusalFromErrno(errno, false);
}

namespace {

FileType FactsTypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  if (S_ISCHR(mode)) return FileType::kCharDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  return FileType::kOther;
}

// The name /etc/passwd gives the user number; empty when it gives none.
// The file is read directly: the programs are linked statically, where the
// C library's user look-up would load the system's shared libraries.
// The whole of a small file, read with the plain calls (a stream of the
// C++ library would link its locale machinery into the programs for this).
std::string SmallFileText(const char* path) {
  std::string text;
  const int handle = OpenRetrying(path, O_RDONLY);
  if (handle < 0) return text;
  char piece[4096];
  ssize_t got;
  while ((got = read(handle, piece, sizeof piece)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(piece, static_cast<size_t>(got));
  }
  close(handle);
  return text;
}

std::string UserName(uint32_t user) {
  const std::string passwd = SmallFileText("/etc/passwd");
  const std::string number = std::to_string(user);
  std::string_view rest = passwd;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const size_t name_end = line.find(':');
    const size_t password_end = line.find(':', name_end + 1);
    if (name_end == std::string_view::npos || password_end == std::string_view::npos) continue;
    const size_t user_end = line.find(':', password_end + 1);
    if (line.substr(password_end + 1, user_end - password_end - 1) == number)
      return std::string(line.substr(0, name_end));
  }
  return {};
}

}  // namespace

FileFacts PosixFileSystem::DescribeFile(const std::string& path) {
  FileFacts facts;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    facts.os_error = errno;
    facts.fault = FaultKind(errno, false);
    return facts;
  }
  facts.type = FactsTypeOf(status.st_mode);
  facts.size = static_cast<int64_t>(status.st_size);
  facts.owner_known = true;
  facts.owner = static_cast<uint32_t>(status.st_uid);
  facts.owner_name = UserName(facts.owner);
  return facts;
}

Refusal PosixFileSystem::MayAccess(const std::string& path, Permission permission) {
  int mode = R_OK;
  if (permission == Permission::kWrite) mode = W_OK;
  if (permission == Permission::kCreateIn) mode = W_OK | X_OK;
  // The effective user decides, as it does for the run's opens.
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return {};
  return RefusalFromErrno(errno, permission == Permission::kCreateIn);
}

int64_t PosixFileSystem::LockHolder(int handle) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(handle, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
  // An open-file-description lock gives -1: it belongs to no process.
  return lock.l_pid > 0 ? lock.l_pid : 0;
}

namespace {

PosixFileSystem g_posix;
FileSystem* g_installed = nullptr;

}  // namespace

std::string_view NativeDriveFolder(char drive) { return drive == 'C' ? "/" : ""; }

FileSystem& Files() { return g_installed != nullptr ? *g_installed : g_posix; }

void SetFiles(FileSystem* files) { g_installed = files; }

}  // namespace host
