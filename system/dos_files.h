#pragma once
// The board files' way to the host: finding a composed DOS file name,
// opening what was found (with the create-when-missing rule both board
// files share), waiting for another process's hold on it, and reading it.
// Each refusal comes back as the failure the run reports, naming the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "system/break_watch.h"
#include "system/diagnostic.h"
#include "system/drives.h"
#include "system/edition.h"
#include "system/errors.h"
#include "system/open_files.h"
#include "system/result.h"

/// How long a wait for another process's hold on a file pauses between
/// tries.
inline constexpr int kLockRetryMs = 20;
/// How often the German break is looked for while a stream is silent.
inline constexpr int kStreamPollMs = 100;

/// Starts `file` on `drives` for a path composed of `value`, the value of
/// `variable`, and `fixed_bytes` bytes of the program's own (the variable
/// is unset when that is all there is).
void StartBoardFile(BoardFile& file, const DriveMap& drives, std::string_view variable,
                    std::string_view value, std::string_view task, std::string composed,
                    size_t fixed_bytes);

/// Resolves `file.composed` into `file.resolved`. A bad name (64) fails at
/// `site`.
Status ResolveDosFile(const Edition& edition, BoardFile& file, FailSite site);

/// Resolves `file.composed` and finds it on the host, filling in
/// `file.resolved` and `file.located`. A bad name (64), an unknown drive
/// (68), a missing directory (76), a link the run may not follow (75) and
/// the like fail at `site` before anything is opened or created.
Status FindDosFile(const Edition& edition, BoardFile& file, FailSite site);

/// Finds `file.resolved` on the host again, into `file.located`; it fails
/// at `site` as FindDosFile does.
Status LocateDosFile(BoardFile& file, FailSite site);

/// Finds the last component of `file.resolved` again in the folder the
/// lookup holds (the whole path again for a device), into `file.located`;
/// it fails at `site` as FindDosFile does.
Status LocateDosFileAgain(BoardFile& file, FailSite site);

/// Opens what the lookup found for `file` once, as `kind`, in the folder
/// the lookup holds. A file with several names whose owner is not the
/// folder's is kForeignHardLink.
host::Opened OpenDosFile(const BoardFile& file, host::Access access, host::FileKind kind,
                         host::Sharing sharing);

/// Opens what the lookup found for `file` and closes it again at once:
/// kNone when it opens, else why not.
host::Refusal ProbeOpen(const BoardFile& file, host::Access access, host::Sharing sharing);

/// Opens what the lookup found read-write with the share mode `sharing`,
/// creating it empty first when it is missing (or vanished meanwhile). A
/// refused create fails at `create_site`; other refusals of the open come
/// back in the Opened.
Result<host::Opened> OpenOrCreate(const BoardFile& file, host::Sharing sharing,
                                  FailSite create_site);

/// A wait for another process that holds a file: how long it may last and
/// how long it has.
struct HolderWait {
  int limit_ms = 0;
  int waited_ms = 0;
};

/// One more round of `wait` on `file` without a pause (what it waits for
/// changed): once the wait is used up it fails at `site` with 70, saying
/// how long it waited; a noted break ends it.
Status GoOnWaiting(BreakWatch& watch, const BoardFile& file, HolderWait& wait, FailSite site);

/// GoOnWaiting, then a pause of kLockRetryMs before the next try, the
/// console drawn first.
Status PauseForHolder(BreakWatch& watch, const BoardFile& file, HolderWait& wait, FailSite site);

/// Takes the write lock over the whole of `file`, held until it is closed,
/// waiting within `wait` while another process holds it. Another refusal
/// fails at `site`.
Status WaitForLock(BreakWatch& watch, const OpenFile& file, HolderWait& wait, FailSite site);

/// One read of at most `count` bytes at the file's position; a refusal
/// fails at `site`.
Result<std::string> ReadFromFile(const OpenFile& file, size_t count, FailSite site);

/// The file clock's time `wait_ms` from now: a stream read's deadline.
int64_t DeadlineAfter(int wait_ms);

/// Reads up to `width` bytes of a stream as its writer sends them: until
/// they are there, the writer is done, or `deadline_ms` has passed. Bytes
/// that arrived before the deadline are taken even when read after it.
/// While the stream is silent a noted break ends the wait, and the console
/// is drawn before each pause. A refusal fails at `site`.
Result<std::string> ReadStream(BreakWatch& watch, const OpenFile& file, size_t width,
                               int64_t deadline_ms, FailSite site);

/// What the file open in `file` is and how long; a refusal fails at `site`.
Result<host::FileStatus> StatusOfFile(const OpenFile& file, FailSite site);

/// The `count` bytes from `offset` on (fewer at the end); a refusal fails
/// at `site`.
Result<std::string> ReadFileAt(const OpenFile& file, int64_t offset, size_t count, FailSite site);

/// What the lookup found for `file` is (its type, size and owner).
host::FileFacts DescribeFoundFile(const BoardFile& file);

/// Whether the run's user may do `permission` with what the lookup found
/// for `file` (for kCreateIn, with the folder it would be created in), as
/// the host would decide an open: kNone when it may. Opens nothing.
host::Refusal MayAccessFile(const BoardFile& file, host::Permission permission);

/// The read-write open and the lock a run takes on `file`, tried once and
/// let go at once: nothing waits, and nothing is created or written.
struct LockProbe {
  host::Refusal open;  // the open's refusal; kNone: it opened
  host::Refusal lock;  // the lock's refusal; kNone: it could be taken
  int64_t holder = 0;  // a lock held elsewhere: by this process; 0 when the host does not say
};

/// Opens what the lookup found for `file` read-write with the share mode
/// `sharing`, tries the lock over the whole file and closes it again.
LockProbe ProbeLock(const BoardFile& file, host::Sharing sharing);
