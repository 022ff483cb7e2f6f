#include "host/windows/files.h"

#include <windows.h>

#include "host/clock.h"
#include "host/windows/handles.h"

namespace host {

namespace {

// Past any file's data: the lock there shuts out the other runs and leaves
// readers alone, as the POSIX lock does (a lock over the data itself would
// refuse their reads).
constexpr uint64_t kLockStart = uint64_t{1} << 62;
constexpr uint64_t kLockLength = uint64_t{1} << 62;

// ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers leave out.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

const int kNoSuchEntryError = ERROR_FILE_NOT_FOUND;
const int kNotAFolderError = ERROR_DIRECTORY;
const int kLinkLoopError = ERROR_CANT_RESOLVE_FILENAME;

Refusal RefusalFromError(unsigned long error, bool on_directory) {
  return {ErrorFault(error, on_directory), static_cast<int>(error)};
}

Fault ErrorFault(unsigned long error, bool on_directory) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return on_directory ? Fault::kPathMissing : Fault::kFileMissing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return Fault::kPathMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return Fault::kAccessDenied;
    case ERROR_WRITE_PROTECT: return Fault::kWriteProtected;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Fault::kLocked;
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return Fault::kNoLocks;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return Fault::kNoSpace;
    case ERROR_FILE_TOO_LARGE: return Fault::kTooLarge;
    case ERROR_NO_DATA: return Fault::kNotReady;
    case ERROR_TOO_MANY_OPEN_FILES: return Fault::kNoHandles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Fault::kNoMemory;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return Fault::kIo;
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST: return Fault::kNoDevice;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME: return Fault::kNameTooLong;
    default: return Fault::kOther;  // also for 0: whoever asks has seen a refusal
  }
}

namespace {

// The Windows operations behind the seam. Paths are CP437 bytes, as DOS
// names are, and go to the wide calls through code page 437, so that a name
// means the same file whatever the system's own code pages are.
class WindowsFileSystem final : public FileSystem {
 public:
  EntryStatus LinkStatus(const std::string& path) override { return StatusAt(path, false); }
  EntryStatus PathStatus(const std::string& path) override { return StatusAt(path, true); }
  Refusal ListFolder(const std::string& path, std::vector<std::string>* names) override;
  bool CanonicalPath(const std::string& path, std::string* canonical) override;
  bool WorkingDirectory(std::string* path) override;
  // Windows has no user numbers: links are followed as the run's own.
  uint32_t UserId() override { return 0; }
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
  // No note is kept on Windows: a record a killed run cut short stays so.
  bool ReadAppendNote(int /*handle*/, std::string* /*note*/) override { return false; }
  bool KeepAppendNote(int /*handle*/, std::string_view /*note*/) override { return false; }
  void DropAppendNote(int /*handle*/) override {}
  Refusal CloseHandle(int handle) override;
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
  int64_t MonotonicMs() override { return host::MonotonicMs(); }
  FileFacts DescribeFile(const std::string& path) override;
  Refusal MayAccess(const std::string& path, Permission permission) override;
  // Windows says nothing of who holds a byte-range lock.
  int64_t LockHolder(int /*handle*/) override { return 0; }

 private:
  static EntryStatus StatusAt(const std::string& path, bool follow_link);
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that only describes a file or folder (no access to its bytes).
HANDLE OpenToDescribe(const std::string& path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(WidePath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

EntryType TypeOf(HANDLE file, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::kDirectory;
  return GetFileType(file) == FILE_TYPE_DISK ? EntryType::kRegular : EntryType::kOther;
}

uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

}  // namespace

EntryStatus WindowsFileSystem::StatusAt(const std::string& path, bool follow_link) {
  EntryStatus entry;
  HANDLE file = OpenToDescribe(path, follow_link);
  if (file == INVALID_HANDLE_VALUE) {
    entry.os_error = static_cast<int>(GetLastError());
    entry.fault = ErrorFault(GetLastError(), false);
    return entry;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) == 0) {
    // A device (a port, the console) opens but tells no file's identity.
    entry.type = EntryType::kOther;
    ::CloseHandle(file);
    return entry;
  }
  entry.type = TypeOf(file, info.dwFileAttributes);
  entry.device = info.dwVolumeSerialNumber;
  entry.inode = IndexOf(info);
  entry.links = info.nNumberOfLinks;
  ::CloseHandle(file);
  return entry;
}

Refusal WindowsFileSystem::ListFolder(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(path + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty folder has no entry at all (not even "." at a drive's root).
    if (error == ERROR_FILE_NOT_FOUND && StatusAt(path, true).type == EntryType::kDirectory)
      return {};
    return RefusalFromError(error, true);
  }
  do {
    const std::string name = NarrowPath(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return {};
}

// "C:/BBS/MAX": the drive in capitals, '/' between the parts, no '/' at the
// end (the root is "C:"), so that a folder's path begins every path below it.
bool WindowsFileSystem::CanonicalPath(const std::string& path, std::string* canonical) {
  HANDLE file = OpenToDescribe(path, true);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t final_path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(file, final_path, MAX_PATH * 4, VOLUME_NAME_DOS);
  ::CloseHandle(file);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  *canonical = HostFormOfFinalPath(NarrowPath(std::wstring_view(final_path, length)));
  return true;
}

bool WindowsFileSystem::WorkingDirectory(std::string* path) {
  wchar_t directory[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, directory);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  return CanonicalPath(NarrowPath(std::wstring_view(directory, length)), path);
}

namespace {

DWORD DesiredAccess(Access access) {
  switch (access) {
    case Access::kReadWrite: return GENERIC_READ | GENERIC_WRITE;
    case Access::kWriteOnly: return GENERIC_WRITE;
    case Access::kReadOnly: break;
  }
  return GENERIC_READ;
}

// Deleting or renaming stays open to others in both modes, as on POSIX: a
// mailer may take the info file away, and the run looks it up again.
DWORD ShareMode(Sharing sharing) {
  return sharing == Sharing::kDenyWrite ? FILE_SHARE_READ | FILE_SHARE_DELETE : kShareAll;
}

bool IsReparsePoint(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(file, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

Opened WindowsFileSystem::OpenHostFile(const std::string& host_path, Access access,
                                       FileKind /*kind*/, bool follow_link, Sharing sharing) {
  Opened opened;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(WidePath(host_path).c_str(), DesiredAccess(access), ShareMode(sharing),
                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const Refusal refusal = RefusalFromError(GetLastError(), false);
    opened.fault = refusal.fault;
    opened.os_error = refusal.os_error;
    return opened;
  }
  // A link put at the name after the lookup is opened as itself: refused.
  if (!follow_link && IsReparsePoint(file)) {
    ::CloseHandle(file);
    opened.fault = Fault::kForeignLink;
    return opened;
  }
  opened.handle = HandleNumber(file);
  return opened;
}

Refusal WindowsFileSystem::CreateHostFile(const std::string& host_path) {
  HANDLE file =
      CreateFileW(WidePath(host_path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An entry that appeared meanwhile is left as it is.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    // Creating, a missing name can only be a missing folder.
    return RefusalFromError(error, true);
  }
  return CloseHandle(HandleNumber(file));
}

namespace {

// A handle the walk holds on a folder (or a link) while it looks or opens
// in it: without FILE_SHARE_DELETE, so that the folder can be neither
// renamed nor removed, nor swapped for another, while it is held.
HANDLE OpenToWalk(const std::string& path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

Opened WalkOpened(HANDLE file, bool on_directory) {
  if (file != INVALID_HANDLE_VALUE) return {HandleNumber(file), Fault::kNone, 0};
  const Refusal refusal = RefusalFromError(GetLastError(), on_directory);
  return {-1, refusal.fault, refusal.os_error};
}

// The path Windows gives the folder or link `handle` holds: Windows opens
// by path alone, and a held folder keeps the one it has.
std::string PathOf(int handle) {
  wchar_t final_path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(FromHandleNumber(handle), final_path, MAX_PATH * 4,
                                                 VOLUME_NAME_DOS);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return HostFormOfFinalPath(NarrowPath(std::wstring_view(final_path, length)));
}

// `name` in the folder `handle` holds; ".." is the folder above.
std::string Joined(int handle, const std::string& name) {
  std::string folder = PathOf(handle);
  if (name == "." || name.empty()) return folder;
  if (name == "..") {
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 1) folder.resize(slash);
    return folder;
  }
  return folder + "/" + name;
}

}  // namespace

Opened WindowsFileSystem::OpenFolder(const std::string& path) {
  const Opened opened = WalkOpened(OpenToWalk(path, true), true);
  if (opened.fault != Fault::kNone) return opened;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(FromHandleNumber(opened.handle), &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return opened;
  ::CloseHandle(FromHandleNumber(opened.handle));
  return {-1, Fault::kPathMissing, ERROR_DIRECTORY};
}

Opened WindowsFileSystem::OpenEntryAt(int folder, const std::string& name) {
  return WalkOpened(OpenToWalk(Joined(folder, name), false), false);
}

EntryStatus WindowsFileSystem::EntryStatusAt(int folder, const std::string& name) {
  return StatusAt(Joined(folder, name), false);
}

// What a link leads to, as a whole path: Windows resolves it.
Refusal WindowsFileSystem::ReadLinkAt(int folder, const std::string& name, std::string* target) {
  if (!CanonicalPath(Joined(folder, name), target)) return RefusalFromError(GetLastError(), false);
  return {};
}

Refusal WindowsFileSystem::ListFolderAt(int folder, std::vector<std::string>* names) {
  return ListFolder(PathOf(folder), names);
}

Opened WindowsFileSystem::OpenFileAt(int folder, const std::string& name, Access access,
                                     FileKind kind, Sharing sharing) {
  return OpenHostFile(Joined(folder, name), access, kind, false, sharing);
}

Refusal WindowsFileSystem::CreateFileAt(int folder, const std::string& name) {
  return CreateHostFile(Joined(folder, name));
}

Refusal WindowsFileSystem::LockWholeFile(int handle) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(kLockStart);
  where.OffsetHigh = static_cast<DWORD>(kLockStart >> 32);
  if (LockFileEx(FromHandleNumber(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(kLockLength), static_cast<DWORD>(kLockLength >> 32),
                 &where) != 0)
    return {};
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) return {Fault::kLocked, static_cast<int>(error)};
  return RefusalFromError(error, false);
}

namespace {

bool IsPipe(HANDLE file) { return GetFileType(file) == FILE_TYPE_PIPE; }

// What a pipe holds now; -1 when its writer is gone (its end).
int64_t PipeHolds(HANDLE pipe) {
  DWORD available = 0;
  if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) return -1;
  return available;
}

}  // namespace

Refusal WindowsFileSystem::ReadSome(int handle, size_t count, std::string* bytes) {
  HANDLE file = FromHandleNumber(handle);
  bytes->clear();
  if (IsPipe(file)) {
    const int64_t holds = PipeHolds(file);
    if (holds < 0) return {};  // the end
    if (holds == 0) return {Fault::kNotReady, 0};
    count = std::min(count, static_cast<size_t>(holds));
  }
  bytes->resize(count);
  DWORD got = 0;
  if (ReadFile(file, bytes->data(), static_cast<DWORD>(count), &got, nullptr) == 0) {
    bytes->clear();
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
    return RefusalFromError(error, false);
  }
  bytes->resize(got);
  return {};
}

// A pipe cannot be waited on for bytes: it is looked at every few
// milliseconds until the time runs out.
bool WindowsFileSystem::WaitReadable(int handle, int timeout_ms) {
  HANDLE file = FromHandleNumber(handle);
  if (!IsPipe(file)) return true;
  constexpr int kLookEveryMs = 10;
  for (int waited = 0;; waited += kLookEveryMs) {
    if (PipeHolds(file) != 0) return true;
    if (waited >= timeout_ms) return false;
    ::Sleep(kLookEveryMs);
  }
}

Refusal WindowsFileSystem::StatusOf(int handle, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(FromHandleNumber(handle), &info) == 0)
    return RefusalFromError(GetLastError(), false);
  *status = {info.dwVolumeSerialNumber,
             IndexOf(info),
             static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
             TypeOf(FromHandleNumber(handle), info.dwFileAttributes),
             0,
             info.nNumberOfLinks};
  return {};
}

namespace {

OVERLAPPED At(int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

// Pieces of at most this many bytes: ReadFile and WriteFile count in DWORDs.
constexpr size_t kMostAtOnce = 1 << 30;

}  // namespace

Refusal WindowsFileSystem::ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) {
  bytes->resize(count);
  size_t done = 0;
  while (done < count) {
    OVERLAPPED where = At(offset + static_cast<int64_t>(done));
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min(count - done, kMostAtOnce));
    if (ReadFile(FromHandleNumber(handle), bytes->data() + done, asked, &got, &where) == 0) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      bytes->clear();
      return RefusalFromError(GetLastError(), false);
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  bytes->resize(done);
  return {};
}

Refusal WindowsFileSystem::WriteAt(int handle, int64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where = At(offset + static_cast<int64_t>(done));
    DWORD put = 0;
    const DWORD given = static_cast<DWORD>(std::min(bytes.size() - done, kMostAtOnce));
    if (WriteFile(FromHandleNumber(handle), bytes.data() + done, given, &put, &where) == 0)
      return RefusalFromError(GetLastError(), false);
    if (put == 0) return {Fault::kShortWrite, 0};
    done += put;
  }
  return {};
}

Refusal WindowsFileSystem::Truncate(int handle, int64_t size) {
  HANDLE file = FromHandleNumber(handle);
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0)
    return RefusalFromError(GetLastError(), false);
  return {};
}

Refusal WindowsFileSystem::CloseHandle(int handle) {
  if (::CloseHandle(FromHandleNumber(handle)) != 0) return {};
  return RefusalFromError(GetLastError(), false);
}

FileFacts WindowsFileSystem::DescribeFile(const std::string& path) {
  FileFacts facts;
  HANDLE file = OpenToDescribe(path, true);
  if (file == INVALID_HANDLE_VALUE) {
    facts.os_error = static_cast<int>(GetLastError());
    facts.fault = ErrorFault(GetLastError(), false);
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = GetFileType(file);
  if (GetFileInformationByHandle(file, &info) == 0) {
    facts.type = type == FILE_TYPE_PIPE ? FileType::kFifo : FileType::kCharDevice;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.type = FileType::kDirectory;
  } else {
    facts.type = type == FILE_TYPE_DISK ? FileType::kRegular : FileType::kOther;
    facts.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  }
  ::CloseHandle(file);
  return facts;
}

// Told by the attributes, which open nothing (a pipe's open would reach its
// server): a file marked read-only is not writable. What the file's access
// list refuses shows at the open alone.
Refusal WindowsFileSystem::MayAccess(const std::string& path, Permission permission) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return RefusalFromError(GetLastError(), permission == Permission::kCreateIn);
  if (permission == Permission::kWrite && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return RefusalFromError(ERROR_ACCESS_DENIED, false);
  return {};
}

namespace {

WindowsFileSystem g_windows;
FileSystem* g_installed = nullptr;

}  // namespace

std::string_view NativeDriveFolder(char drive) {
  static constexpr std::string_view kRoots =
      "A:/B:/C:/D:/E:/F:/G:/H:/I:/J:/K:/L:/M:/N:/O:/P:/Q:/"
      "R:/S:/T:/U:/V:/W:/X:/Y:/Z:/";
  if (drive < 'A' || drive > 'Z') return {};
  const int index = drive - 'A';
  if ((GetLogicalDrives() & (DWORD{1} << index)) == 0) return {};
  return kRoots.substr(static_cast<size_t>(index) * 3, 3);
}

FileSystem& Files() { return g_installed != nullptr ? *g_installed : g_windows; }

void SetFiles(FileSystem* files) { g_installed = files; }

}  // namespace host
