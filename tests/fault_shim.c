// A preloaded library that watches, and on request fails, the file calls a
// program makes on the files of one directory tree (a test board). Calls on
// any other descriptor (the terminal, standard output, the time zone file)
// pass straight through, untouched and unlogged.
//
// Environment:
//   CALLINK_FAULT_ROOT    the tree whose files are watched (required)
//   CALLINK_FAULT_LOG     a file that gets one line per watched call
//   CALLINK_FAULT_INJECT  "OP:N:KIND[:COUNT]": the Nth watched call of OP
//                         (and the COUNT-1 calls of OP after it) fails.
//                         KIND is an errno name (ENOSPC, EIO, ...) or
//                         "short": half the bytes are transferred, and for a
//                         write the next write on that descriptor fails with
//                         ENOSPC, as when a disk fills up. A close that
//                         fails still releases the descriptor, as on Linux.
//
// OP is one of open, create (an open with O_CREAT, or creat), read, pread,
// write, pwrite, lseek, fcntl, fstat, ftruncate, close; N counts from 1.
//
// Log lines: "OP N TARGET DETAIL = RESULT [ERRNO] [injected|short]", where
// TARGET is the path for open and create and "fd=N" otherwise. When the
// program ends (through _exit, _Exit or exit) the descriptors still open on
// the tree are listed as "still-open FD PATH", then "end HOW STATUS".

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum Op {
  kOpOpen,
  kOpCreate,
  kOpRead,
  kOpPread,
  kOpWrite,
  kOpPwrite,
  kOpLseek,
  kOpFcntl,
  kOpFstat,
  kOpFtruncate,
  kOpClose,
  kOpCount
};

static const char* const kOpNames[kOpCount] = {"open",  "create",    "read",  "pread",
                                               "write", "pwrite",    "lseek", "fcntl",
                                               "fstat", "ftruncate", "close"};

struct ErrnoName {
  const char* name;
  int value;
};

static const struct ErrnoName kErrnoNames[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EROFS", EROFS},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENOLCK", ENOLCK}, {"EINVAL", EINVAL},
    {"EAGAIN", EAGAIN}, {"EPERM", EPERM},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
    {"ENOMEM", ENOMEM}, {"EINTR", EINTR},   {"EBADF", EBADF},   {"ENOENT", ENOENT},
    {"EEXIST", EEXIST}, {"ENXIO", ENXIO},   {"ENODEV", ENODEV}, {"EISDIR", EISDIR},
};

enum { kShortKind = -1, kMaxFds = 1024 };

struct Injection {
  bool armed;
  enum Op op;
  long first;  // 1-based index of the first failing call
  long count;  // how many calls in a row fail
  int kind;    // an errno value, or kShortKind
};

static struct {
  bool ready;
  char root[PATH_MAX];
  char canonical_root[PATH_MAX];
  int log_fd;
  long calls[kOpCount];
  struct Injection injection;
  bool board_fd[kMaxFds];
  bool write_fails_next[kMaxFds];  // after a short write: the disk is full
} shim = {.log_fd = -1};

// ---- the real functions --------------------------------------------------

#define REAL(name)                                                      \
  static __typeof__(&name) real_##name##_pointer;                       \
  if (real_##name##_pointer == NULL)                                    \
    real_##name##_pointer = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
  __typeof__(&name) const real_##name = real_##name##_pointer

// ---- set-up ---------------------------------------------------------------

static const char* ErrnoText(int value) {
  for (size_t i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i)
    if (kErrnoNames[i].value == value) return kErrnoNames[i].name;
  static char number[16];
  snprintf(number, sizeof number, "E%d", value);
  return number;
}

static bool ParseKind(const char* text, int* kind) {
  if (strcmp(text, "short") == 0) {
    *kind = kShortKind;
    return true;
  }
  for (size_t i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
    if (strcmp(kErrnoNames[i].name, text) == 0) {
      *kind = kErrnoNames[i].value;
      return true;
    }
  }
  return false;
}

static bool ParseOp(const char* text, enum Op* op) {
  for (int i = 0; i < kOpCount; ++i) {
    if (strcmp(kOpNames[i], text) == 0) {
      *op = (enum Op)i;
      return true;
    }
  }
  return false;
}

// "OP:N:KIND[:COUNT]"; a setting that does not parse ends the program, so that
// a mistyped test never passes by injecting nothing.
static void ParseInjection(const char* setting) {
  char op[32] = "", kind[32] = "";
  long first = 0, count = 1;
  const int fields = sscanf(setting, "%31[a-z]:%ld:%31[A-Za-z]:%ld", op, &first, kind, &count);
  struct Injection* injection = &shim.injection;
  if (fields < 3 || first < 1 || count < 1 || !ParseOp(op, &injection->op) ||
      !ParseKind(kind, &injection->kind)) {
    fprintf(stderr, "fault_shim: bad CALLINK_FAULT_INJECT \"%s\"\n", setting);
    abort();
  }
  injection->first = first;
  injection->count = count;
  injection->armed = true;
}

static void OpenLog(const char* path) {
  REAL(open);
  shim.log_fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

__attribute__((constructor)) static void StartShim(void) {
  const char* root = getenv("CALLINK_FAULT_ROOT");
  if (root == NULL || root[0] == '\0' || strlen(root) >= sizeof shim.root) return;
  strcpy(shim.root, root);
  if (realpath(root, shim.canonical_root) == NULL) strcpy(shim.canonical_root, root);
  const char* log = getenv("CALLINK_FAULT_LOG");
  if (log != NULL && log[0] != '\0') OpenLog(log);
  const char* inject = getenv("CALLINK_FAULT_INJECT");
  if (inject != NULL && inject[0] != '\0') ParseInjection(inject);
  shim.ready = true;
}

// ---- logging --------------------------------------------------------------

static void LogLine(const char* format, ...) {
  if (shim.log_fd < 0) return;
  char line[PATH_MAX + 256];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  if ((size_t)length > sizeof line - 2) length = (int)sizeof line - 2;
  line[length++] = '\n';
  REAL(write);
  const int saved = errno;
  ssize_t ignored = real_write(shim.log_fd, line, (size_t)length);
  (void)ignored;
  errno = saved;
}

// How a call ended, for the log: "= 3", "= -1 EIO injected", "= 18 short".
static const char* Outcome(long result, int error, const char* note) {
  static char text[64];
  if (result < 0)
    snprintf(text, sizeof text, "= -1 %s%s%s", ErrnoText(error), *note ? " " : "", note);
  else
    snprintf(text, sizeof text, "= %ld%s%s", result, *note ? " " : "", note);
  return text;
}

// ---- which descriptors are watched ---------------------------------------

static bool IsUnder(const char* directory, const char* path) {
  const size_t length = strlen(directory);
  return length > 0 && strncmp(path, directory, length) == 0 &&
         (path[length] == '/' || path[length] == '\0');
}

// The folder a descriptor is open on, into `folder`; false when unknown.
static bool FolderOf(int dirfd, char* folder, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  const ssize_t length = readlink(link, folder, size - 1);
  if (length < 0) return false;
  folder[length] = '\0';
  return true;
}

// `path` as the board names it: relative to `dirfd` made whole, so that
// the log shows where a file is whichever way it was opened.
static bool BoardPath(int dirfd, const char* path, char* whole, size_t size) {
  if (!shim.ready) return false;
  if (path[0] != '/') {
    char folder[PATH_MAX];
    if (dirfd == AT_FDCWD ? getcwd(folder, sizeof folder) == NULL
                          : !FolderOf(dirfd, folder, sizeof folder))
      return false;
    const int length = snprintf(whole, size, "%s/%s", folder, path);
    return length >= 0 && (size_t)length < size && IsUnder(shim.canonical_root, folder);
  }
  snprintf(whole, size, "%s", path);
  return IsUnder(shim.root, path) || IsUnder(shim.canonical_root, path);
}

static bool IsBoardFd(int fd) { return fd >= 0 && fd < kMaxFds && shim.board_fd[fd]; }

static void Watch(int fd) {
  if (fd >= 0 && fd < kMaxFds) {
    shim.board_fd[fd] = true;
    shim.write_fails_next[fd] = false;
  }
}

static void Unwatch(int fd) {
  if (fd >= 0 && fd < kMaxFds) shim.board_fd[fd] = false;
}

// ---- injection ------------------------------------------------------------

// Counts a watched call and tells whether it is to fail, and how.
static bool Injected(enum Op op, int* kind) {
  const long index = ++shim.calls[op];
  const struct Injection* injection = &shim.injection;
  if (!injection->armed || injection->op != op) return false;
  if (index < injection->first || index >= injection->first + injection->count) return false;
  *kind = injection->kind;
  return true;
}

static size_t ShortCount(size_t count) { return count / 2; }

// ---- open and create -------------------------------------------------------

static bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The 64-bit entry points are the same calls on the 64-bit hosts we run on.
static int RealOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
  REAL(openat);
  return real_openat(dirfd, path, flags, mode);
}

// Shared by every open entry point.
// The board's folders, opened to walk through or list them, are no board
// files: only the files are watched.
static int WatchedOpen(int dirfd, const char* path, int flags, mode_t mode) {
  char whole[PATH_MAX];
  if ((flags & (O_PATH | O_DIRECTORY)) != 0 || !BoardPath(dirfd, path, whole, sizeof whole))
    return RealOpenAt(dirfd, path, flags, mode);
  path = whole;
  const enum Op op = (flags & O_CREAT) ? kOpCreate : kOpOpen;
  const long index = shim.calls[op] + 1;
  int kind = 0;
  if (Injected(op, &kind) && kind != kShortKind) {
    LogLine("%s %ld %s flags=0x%x %s", kOpNames[op], index, path, (unsigned)flags,
            Outcome(-1, kind, "injected"));
    errno = kind;
    return -1;
  }
  const int fd = RealOpenAt(dirfd, path, flags, mode);
  const int error = errno;
  if (fd >= 0) Watch(fd);
  LogLine("%s %ld %s flags=0x%x %s", kOpNames[op], index, path, (unsigned)flags,
          Outcome(fd, error, ""));
  errno = error;
  return fd;
}

// The body of every open entry point: the mode is there only when the flags
// say a file may be made.
#define WATCHED_OPEN(dirfd)                                             \
  va_list args;                                                         \
  va_start(args, flags);                                                \
  const mode_t mode = TakesMode(flags) ? (mode_t)va_arg(args, int) : 0; \
  va_end(args);                                                         \
  return WatchedOpen(dirfd, path, flags, mode)

int open(const char* path, int flags, ...) { WATCHED_OPEN(AT_FDCWD); }
int open64(const char* path, int flags, ...) { WATCHED_OPEN(AT_FDCWD); }
int openat(int dirfd, const char* path, int flags, ...) { WATCHED_OPEN(dirfd); }
int openat64(int dirfd, const char* path, int flags, ...) { WATCHED_OPEN(dirfd); }

int creat(const char* path, mode_t mode) {
  return WatchedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
  return WatchedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// ---- reads and writes ------------------------------------------------------

// One watched transfer: `transfer` does the real call for `count` bytes.
// `where` is the offset for the log, or -1 for the current position.
static ssize_t WatchedTransfer(enum Op op, int fd, size_t count, off_t where,
                               ssize_t (*transfer)(int, void*, size_t, off_t), void* buffer) {
  const long index = shim.calls[op] + 1;
  const bool writing = op == kOpWrite || op == kOpPwrite;
  char at[32] = "";
  if (where >= 0) snprintf(at, sizeof at, " @%lld", (long long)where);
  int kind = 0;
  const bool injected = Injected(op, &kind);
  if (writing && shim.write_fails_next[fd]) {
    shim.write_fails_next[fd] = false;
    LogLine("%s %ld fd=%d %zu%s %s", kOpNames[op], index, fd, count, at,
            Outcome(-1, ENOSPC, "injected"));
    errno = ENOSPC;
    return -1;
  }
  if (injected && kind != kShortKind) {
    LogLine("%s %ld fd=%d %zu%s %s", kOpNames[op], index, fd, count, at,
            Outcome(-1, kind, "injected"));
    errno = kind;
    return -1;
  }
  const bool shortened = injected && count > 1;
  const ssize_t result = transfer(fd, buffer, shortened ? ShortCount(count) : count, where);
  const int error = errno;
  if (shortened && writing && result >= 0) shim.write_fails_next[fd] = true;
  LogLine("%s %ld fd=%d %zu%s %s", kOpNames[op], index, fd, count, at,
          Outcome(result, error, shortened ? "short" : ""));
  errno = error;
  return result;
}

static ssize_t RealRead(int fd, void* buffer, size_t count, off_t where) {
  (void)where;
  REAL(read);
  return real_read(fd, buffer, count);
}

static ssize_t RealPread(int fd, void* buffer, size_t count, off_t where) {
  REAL(pread);
  return real_pread(fd, buffer, count, where);
}

static ssize_t RealWrite(int fd, void* buffer, size_t count, off_t where) {
  (void)where;
  REAL(write);
  return real_write(fd, buffer, count);
}

static ssize_t RealPwrite(int fd, void* buffer, size_t count, off_t where) {
  REAL(pwrite);
  return real_pwrite(fd, buffer, count, where);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (!IsBoardFd(fd)) return RealRead(fd, buffer, count, -1);
  return WatchedTransfer(kOpRead, fd, count, -1, RealRead, buffer);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (!IsBoardFd(fd)) return RealPread(fd, buffer, count, offset);
  return WatchedTransfer(kOpPread, fd, count, offset, RealPread, buffer);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  return pread(fd, buffer, count, (off_t)offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (!IsBoardFd(fd)) return RealWrite(fd, (void*)buffer, count, -1);
  return WatchedTransfer(kOpWrite, fd, count, -1, RealWrite, (void*)buffer);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (!IsBoardFd(fd)) return RealPwrite(fd, (void*)buffer, count, offset);
  return WatchedTransfer(kOpPwrite, fd, count, offset, RealPwrite, (void*)buffer);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  return pwrite(fd, buffer, count, (off_t)offset);
}

// ---- calls that fail without doing anything when injected ------------------

// Counts a watched call; when it is the one to fail, logs it (`detail`
// describes its arguments), sets errno and says so. "short" means nothing to
// these calls: they go ahead.
static bool FailInjected(enum Op op, int fd, const char* detail, long* index) {
  *index = shim.calls[op] + 1;
  int kind = 0;
  if (!Injected(op, &kind) || kind == kShortKind) return false;
  LogLine("%s %ld fd=%d%s %s", kOpNames[op], *index, fd, detail, Outcome(-1, kind, "injected"));
  errno = kind;
  return true;
}

static void LogResult(enum Op op, long index, int fd, const char* detail, long result) {
  const int error = errno;
  LogLine("%s %ld fd=%d%s %s", kOpNames[op], index, fd, detail, Outcome(result, error, ""));
  errno = error;
}

off_t lseek(int fd, off_t offset, int whence) {
  REAL(lseek);
  if (!IsBoardFd(fd)) return real_lseek(fd, offset, whence);
  char detail[48];
  snprintf(detail, sizeof detail, " %lld %d", (long long)offset, whence);
  long index;
  if (FailInjected(kOpLseek, fd, detail, &index)) return -1;
  const off_t result = real_lseek(fd, offset, whence);
  LogResult(kOpLseek, index, fd, detail, (long)result);
  return result;
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  return (off64_t)lseek(fd, (off_t)offset, whence);
}

// The argument is passed on as a pointer-sized value: on the targets we run
// on an int argument travels in the same register or slot.
static int WatchedFcntl(int fd, int command, void* argument) {
  REAL(fcntl);
  if (!IsBoardFd(fd)) return real_fcntl(fd, command, argument);
  char detail[32];
  snprintf(detail, sizeof detail, " cmd=%d", command);
  long index;
  if (FailInjected(kOpFcntl, fd, detail, &index)) return -1;
  const int result = real_fcntl(fd, command, argument);
  LogResult(kOpFcntl, index, fd, detail, result);
  return result;
}

#define WATCHED_FCNTL                   \
  va_list args;                         \
  va_start(args, command);              \
  void* argument = va_arg(args, void*); \
  va_end(args);                         \
  return WatchedFcntl(fd, command, argument)

int fcntl(int fd, int command, ...) { WATCHED_FCNTL; }
int fcntl64(int fd, int command, ...) { WATCHED_FCNTL; }

int fstat(int fd, struct stat* status) {
  REAL(fstat);
  if (!IsBoardFd(fd)) return real_fstat(fd, status);
  long index;
  if (FailInjected(kOpFstat, fd, "", &index)) return -1;
  const int result = real_fstat(fd, status);
  LogResult(kOpFstat, index, fd, "", result);
  return result;
}

int fstat64(int fd, struct stat64* status) {
  REAL(fstat64);
  if (!IsBoardFd(fd)) return real_fstat64(fd, status);
  long index;
  if (FailInjected(kOpFstat, fd, "", &index)) return -1;
  const int result = real_fstat64(fd, status);
  LogResult(kOpFstat, index, fd, "", result);
  return result;
}

int ftruncate(int fd, off_t length) {
  REAL(ftruncate);
  if (!IsBoardFd(fd)) return real_ftruncate(fd, length);
  char detail[32];
  snprintf(detail, sizeof detail, " %lld", (long long)length);
  long index;
  if (FailInjected(kOpFtruncate, fd, detail, &index)) return -1;
  const int result = real_ftruncate(fd, length);
  LogResult(kOpFtruncate, index, fd, detail, result);
  return result;
}

int ftruncate64(int fd, off64_t length) { return ftruncate(fd, (off_t)length); }

int close(int fd) {
  REAL(close);
  if (!IsBoardFd(fd)) return real_close(fd);
  Unwatch(fd);
  const long index = shim.calls[kOpClose] + 1;
  int kind = 0;
  const bool injected = Injected(kOpClose, &kind) && kind != kShortKind;
  const int result = real_close(fd);
  const int error = injected ? kind : errno;
  LogLine("%s %ld fd=%d %s", kOpNames[kOpClose], index, fd,
          Outcome(injected ? -1 : result, error, injected ? "injected" : ""));
  errno = error;
  return injected ? -1 : result;
}

// ---- the end of the program -------------------------------------------------

// Lists the descriptors still open on the tree, whatever opened them.
static void ReportStillOpen(const char* how, int status) {
  if (!shim.ready) return;
  DIR* fds = opendir("/proc/self/fd");
  if (fds != NULL) {
    const int own = dirfd(fds);
    const struct dirent* entry;
    while ((entry = readdir(fds)) != NULL) {
      const int fd = atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd == own || fd == shim.log_fd) continue;
      char target[PATH_MAX];
      const ssize_t length = readlinkat(own, entry->d_name, target, sizeof target - 1);
      if (length < 0) continue;
      target[length] = '\0';
      if (IsUnder(shim.canonical_root, target) || IsUnder(shim.root, target))
        LogLine("still-open %d %s", fd, target);
    }
    closedir(fds);
  }
  LogLine("end %s %d", how, status);
  shim.ready = false;  // report once
}

void _exit(int status) {
  ReportStillOpen("_exit", status);
  REAL(_exit);
  real__exit(status);
  __builtin_unreachable();
}

void _Exit(int status) {
  ReportStillOpen("_Exit", status);
  REAL(_Exit);
  real__Exit(status);
  __builtin_unreachable();
}

__attribute__((destructor)) static void EndShim(void) { ReportStillOpen("exit", -1); }
