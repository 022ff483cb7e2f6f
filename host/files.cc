#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/clock.h"
#include "host/dos_names.h"
#include "host/process.h"

namespace host {

namespace {

Refusal g_last_refusal;

Fault Noted(Fault fault, int error) {
  g_last_refusal = {fault, error};
  return fault;
}

}  // namespace

Refusal LastRefusal() { return g_last_refusal; }

void ForgetRefusal() { g_last_refusal = {}; }

Fault FaultFromErrno(int error, bool on_directory) {
  return Noted(FaultKind(error, on_directory), error);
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

bool IsDriveLetter(char drive) { return drive >= 'A' && drive <= 'Z'; }

constexpr std::string_view kDriveVariable = "CALLINK_DRIVE_";

// The host directory a drive stands for; none for an unknown drive.
std::optional<std::string> DriveDirectory(std::span<const std::string_view> environment,
                                          char drive) {
  if (!IsDriveLetter(drive)) return std::nullopt;
  std::string value = EnvironmentValue(environment, std::string(kDriveVariable) + drive);
  if (!value.empty()) return value;
  if (drive == 'C') return std::string("/");
  return std::nullopt;
}

}  // namespace

DriveMapping DriveMappingOf(std::span<const std::string_view> environment, char drive) {
  DriveMapping mapping;
  std::optional<std::string> directory = DriveDirectory(environment, drive);
  if (!directory) return mapping;
  mapping.known = true;
  mapping.mapped =
      drive != 'C' || !EnvironmentValue(environment, std::string(kDriveVariable) + drive).empty();
  mapping.directory = std::move(*directory);
  return mapping;
}

namespace {

// Takes a string the C library allocated.
std::optional<std::string> Adopt(char* allocated) {
  if (allocated == nullptr) return std::nullopt;
  std::string text = allocated;
  free(allocated);
  return text;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  return Adopt(realpath(path.c_str(), nullptr));
}

std::optional<std::string> WorkingDirectory() { return Adopt(getcwd(nullptr, 0)); }

// The part of `path` below `directory` ("" for the directory itself), or
// none when `path` lies elsewhere. Both are canonical.
std::optional<std::string> PathBelow(const std::string& directory, const std::string& path) {
  if (directory == "/") return path.substr(1);
  if (path.compare(0, directory.size(), directory) != 0) return std::nullopt;
  if (path.size() == directory.size()) return std::string();
  if (path[directory.size()] != '/') return std::nullopt;
  return path.substr(directory.size() + 1);
}

struct DriveOfCwd {
  char drive = 'C';
  std::optional<std::string> below;  // the working directory under it
};

// C, and every letter the environment names a mapping for: one pass over the
// environment, instead of one for each of the 26 letters.
std::array<bool, 26> DrivesNamed(std::span<const std::string_view> environment) {
  std::array<bool, 26> named{};
  named['C' - 'A'] = true;
  const size_t letter = kDriveVariable.size();
  for (std::string_view entry : environment) {
    if (entry.size() > letter + 1 && entry.starts_with(kDriveVariable) &&
        IsDriveLetter(entry[letter]) && entry[letter + 1] == '=')
      named[static_cast<size_t>(entry[letter] - 'A')] = true;
  }
  return named;
}

// Mappings are compared as canonical paths, so that a mapping through a
// symbolic link or with a trailing '/' still holds the working directory.
DriveOfCwd FindDriveOfCwd(std::span<const std::string_view> environment) {
  DriveOfCwd found;
  std::optional<std::string> cwd = WorkingDirectory();
  if (!cwd) return found;
  const std::array<bool, 26> named = DrivesNamed(environment);
  size_t longest = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!named[static_cast<size_t>(drive - 'A')]) continue;
    std::optional<std::string> directory = DriveDirectory(environment, drive);
    if (!directory) continue;
    std::optional<std::string> canonical = CanonicalPath(*directory);
    if (!canonical) continue;
    std::optional<std::string> below = PathBelow(*canonical, *cwd);
    if (below && (!found.below || canonical->size() > longest)) {
      found = {drive, below};
      longest = canonical->size();
    }
  }
  return found;
}

std::string DosDirectory(std::string_view host_relative) {
  std::string directory = UpperAscii(host_relative);
  for (char& byte : directory) {
    if (byte == '/') byte = '\\';
  }
  return directory;
}

}  // namespace

char CurrentDrive(std::span<const std::string_view> environment) {
  return FindDriveOfCwd(environment).drive;
}

bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                      std::string* directory) {
  if (!DriveDirectory(environment, drive)) return false;
  DriveOfCwd current = FindDriveOfCwd(environment);
  if (drive != current.drive) {
    directory->clear();
    return true;
  }
  if (!current.below) return false;  // the working directory is unreadable
  *directory = DosDirectory(*current.below);
  return true;
}

namespace {

// A device is only handed out when its node is there, so that nothing ever
// creates a plain file in its place.
Located LocateDevice(const DosDevice& device) {
  Located located;
  struct stat status;
  if (device.host_path == nullptr || stat(device.host_path, &status) != 0) {
    located.fault = Fault::kNoDevice;
    return located;
  }
  located.host_path = device.host_path;
  located.exists = true;
  located.kind = FileKind::kDevice;
  located.follow_link = true;  // the host's own node, not a board file
  located.device = static_cast<uint64_t>(status.st_dev);
  located.inode = static_cast<uint64_t>(status.st_ino);
  return located;
}

// Built in one allocation: a lookup joins a path for every component.
std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// One component of a path as found on the host.
struct Entry {
  Fault fault = Fault::kNone;
  bool found = false;
  std::string path;  // where it is, or where to create it as spelled
  FileKind kind = FileKind::kPlain;
  bool directory = false;
  bool link = false;  // a link the run may follow
  uint64_t device = 0;
  uint64_t inode = 0;
};

// A directory counts as plain: opening it fails as it always did.
void Describe(const struct stat& status, Entry& entry) {
  entry.kind =
      S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? FileKind::kPlain : FileKind::kStream;
  entry.directory = S_ISDIR(status.st_mode);
  entry.device = static_cast<uint64_t>(status.st_dev);
  entry.inode = static_cast<uint64_t>(status.st_ino);
}

// In a board folder that another user may write, a link that user planted
// could lead to any file the run can reach: only links of the run's own user
// or of root are followed. geteuid is asked only when a link is met.
bool MayFollow(const struct stat& link) { return link.st_uid == 0 || link.st_uid == geteuid(); }

// What the entry found at `status` (its lstat) is. A link the run may follow
// is described by what it leads to; a dangling one is a plain file (it opens
// as a missing one).
void DescribeFound(const struct stat& status, Entry& entry) {
  entry.found = true;
  if (!S_ISLNK(status.st_mode)) {
    Describe(status, entry);
    return;
  }
  if (!MayFollow(status)) {
    entry.fault = Noted(Fault::kForeignLink, 0);
    return;
  }
  entry.link = true;
  struct stat target;
  if (stat(entry.path.c_str(), &target) == 0) Describe(target, entry);
}

// Of the entries equal to `name` ignoring ASCII case, the first in byte
// order, so the choice does not depend on the order the host lists them.
Entry FindEntryIgnoringCase(const std::string& directory, std::string_view name, Entry entry) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    entry.fault = FaultFromErrno(errno, true);
    return entry;
  }
  std::optional<std::string> best;
  while (const dirent* item = readdir(stream)) {
    std::string_view candidate = item->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!EqualIgnoringAsciiCase(candidate, name)) continue;
    if (!best || candidate < *best) best = std::string(candidate);
  }
  closedir(stream);
  if (!best) return entry;
  const std::string path = JoinHostPath(directory, *best);
  struct stat status;
  // Gone again since the listing: missing, to be created as spelled.
  if (lstat(path.c_str(), &status) != 0) return entry;
  entry.path = path;
  DescribeFound(status, entry);
  return entry;
}

Entry FindEntry(const std::string& directory, std::string_view name) {
  Entry entry;
  entry.path = JoinHostPath(directory, name);
  struct stat status;
  if (lstat(entry.path.c_str(), &status) == 0) {
    DescribeFound(status, entry);
    return entry;
  }
  if (errno != ENOENT) {
    entry.fault = FaultFromErrno(errno, true);
    return entry;
  }
  return FindEntryIgnoringCase(directory, name, std::move(entry));
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  components.reserve(path.size() / 2 + 1);  // the most there can be
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsDosSeparator(path[i])) continue;
    if (i > start) components.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return components;
}

// Where a lookup gave up: the folder it looked in and the component.
Located StoppedAt(const std::string& folder, std::string_view component, Fault fault) {
  Located located;
  located.fault = fault;
  located.host_path = folder;
  located.stopped_at = component;
  return located;
}

}  // namespace

Located LocateDosPath(std::span<const std::string_view> environment, std::string_view dos_path) {
  if (const DosDevice* device = FindDosDevice(dos_path)) return LocateDevice(*device);

  Located located;
  std::optional<std::string> directory;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    directory = DriveDirectory(environment, dos_path[0]);
  }
  if (!directory) {
    located.fault = Fault::kNoDevice;
    return located;
  }
  std::vector<std::string_view> components = SplitComponents(dos_path.substr(2));
  located.host_path = std::move(*directory);
  located.exists = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    Entry entry = FindEntry(located.host_path, components[i]);
    if (entry.fault != Fault::kNone)
      return StoppedAt(located.host_path, components[i], entry.fault);
    if (!last && !entry.directory)
      return StoppedAt(located.host_path, components[i],
                       Noted(Fault::kPathMissing, entry.found ? ENOTDIR : ENOENT));
    located.host_path = std::move(entry.path);
    located.exists = entry.found;
    located.kind = entry.kind;
    located.follow_link = entry.link;
    located.device = entry.device;
    located.inode = entry.inode;
  }
  return located;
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

int OpenRetrying(const std::string& host_path, int flags, mode_t mode = 0) {
  int handle;
  do {
    handle = open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

}  // namespace

Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind, bool follow_link) {
  Opened opened;
  const int blocking = kind == FileKind::kDevice ? 0 : O_NONBLOCK;
  // The directories on the way were looked up already; ELOOP is the name.
  const int no_follow = follow_link ? 0 : O_NOFOLLOW;
  opened.handle = OpenRetrying(host_path, OpenFlags(access) | blocking | no_follow);
  if (opened.handle >= 0) return opened;
  opened.fault = no_follow != 0 && errno == ELOOP ? Noted(Fault::kForeignLink, 0)
                                                  : FaultFromErrno(errno, false);
  return opened;
}

Fault CreateHostFile(const std::string& host_path) {
  int handle = OpenRetrying(host_path, O_CREAT | O_EXCL | O_WRONLY, 0666);
  if (handle < 0) {
    // An entry that appeared meanwhile is left as it is.
    if (errno == EEXIST) return Fault::kNone;
    // With O_CREAT, ENOENT can only mean a missing directory.
    return FaultFromErrno(errno, true);
  }
  return CloseHandle(handle);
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

Fault LockFault(int error) {
  switch (error) {
    case EAGAIN:
    case EACCES: return Noted(Fault::kLocked, error);
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP: return Noted(Fault::kNoLocks, error);
    default: return FaultFromErrno(error, false);
  }
}

}  // namespace

Fault LockWholeFile(int handle) {
#ifdef F_OFD_SETLK
  if (SetWriteLock(handle, F_OFD_SETLK) == 0) return Fault::kNone;
  if (errno != EINVAL) return LockFault(errno);
#endif
  if (SetWriteLock(handle, F_SETLK) == 0) return Fault::kNone;
  return LockFault(errno);
}

Fault ReadSome(int handle, size_t count, std::string* bytes) {
  bytes->resize(count);
  ssize_t got;
  do {
    got = read(handle, bytes->data(), count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    bytes->clear();
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Fault::kNotReady;
    return FaultFromErrno(errno, false);
  }
  bytes->resize(static_cast<size_t>(got));
  return Fault::kNone;
}

bool WaitReadable(int handle, int timeout_ms) {
  pollfd in{handle, POLLIN, 0};
  return poll(&in, 1, timeout_ms) > 0;
}

Fault StatusOf(int handle, FileStatus* status) {
  struct stat found;
  if (fstat(handle, &found) != 0) return FaultFromErrno(errno, false);
  *status = {static_cast<uint64_t>(found.st_dev), static_cast<uint64_t>(found.st_ino),
             static_cast<int64_t>(found.st_size)};
  return Fault::kNone;
}

Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) {
  bytes->resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(handle, bytes->data() + done, count - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      bytes->clear();
      return FaultFromErrno(errno, false);
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  return Fault::kNone;
}

Fault WriteAt(int handle, int64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = pwrite(handle, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FaultFromErrno(errno, false);
    if (put == 0) return Noted(Fault::kShortWrite, 0);
    done += static_cast<size_t>(put);
  }
  return Fault::kNone;
}

Fault Truncate(int handle, int64_t size) {
  int result;
  do {
    result = ftruncate(handle, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  return result == 0 ? Fault::kNone : FaultFromErrno(errno, false);
}

Fault CloseHandle(int handle) {
  // Not retried: the handle is gone even when close reports a failure.
  return close(handle) == 0 ? Fault::kNone : FaultFromErrno(errno, false);
}

namespace {

// The POSIX file operations of host/files.h behind the seam.
class PosixFileSystem final : public FileSystem {
 public:
  char CurrentDrive(std::span<const std::string_view> environment) override {
    return host::CurrentDrive(environment);
  }
  bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                        std::string* directory) override {
    return host::CurrentDirectory(environment, drive, directory);
  }
  Located LocateDosPath(std::span<const std::string_view> environment,
                        std::string_view dos_path) override {
    return host::LocateDosPath(environment, dos_path);
  }
  Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind,
                      bool follow_link) override {
    return host::OpenHostFile(host_path, access, kind, follow_link);
  }
  Fault CreateHostFile(const std::string& host_path) override {
    return host::CreateHostFile(host_path);
  }
  Fault LockWholeFile(int handle) override { return host::LockWholeFile(handle); }
  Fault ReadSome(int handle, size_t count, std::string* bytes) override {
    return host::ReadSome(handle, count, bytes);
  }
  bool WaitReadable(int handle, int timeout_ms) override {
    return host::WaitReadable(handle, timeout_ms);
  }
  Fault StatusOf(int handle, FileStatus* status) override { return host::StatusOf(handle, status); }
  Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) override {
    return host::ReadAt(handle, offset, count, bytes);
  }
  Fault WriteAt(int handle, int64_t offset, std::string_view bytes) override {
    return host::WriteAt(handle, offset, bytes);
  }
  Fault Truncate(int handle, int64_t size) override { return host::Truncate(handle, size); }
  Fault CloseHandle(int handle) override { return host::CloseHandle(handle); }
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
  int64_t MonotonicMs() override { return host::MonotonicMs(); }
};

PosixFileSystem g_posix;
FileSystem* g_installed = nullptr;

}  // namespace

FileSystem& Files() { return g_installed != nullptr ? *g_installed : g_posix; }

void SetFiles(FileSystem* files) { g_installed = files; }

}  // namespace host
