#pragma once
// The registry of open files, their write buffers, and the error numbers for
// the host's refusals. The final close of the run and the failure path both
// close files through it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/files.h"
#include "run/edition.h"
#include "system/failure.h"

struct OpenFile {
  bool in_use = false;
  int handle = -1;
  std::string buffer;    // bytes waiting to be written at `write_at`
  int64_t write_at = 0;  // where the buffer goes
  // How to put the file back if writing the buffer fails: the size it had
  // and the bytes from `write_at` to that size. restore_size < 0: nothing.
  int64_t restore_size = -1;
  std::string restore_bytes;
};

/// Puts an open host handle under the registry's care.
OpenFile& TrackOpenFile(int handle);

/// The first file still open, or null.
OpenFile* FirstOpenFile();

/// Adds bytes to the file's write buffer, writing it out when it fills.
/// Returns 0 or the error number of a failed write.
int WriteToFile(OpenFile& file, std::string_view bytes);

/// Writes the buffer out and closes the file; on a failed write the file is
/// put back as it was. Returns 0 or the error number (61, 70 or 75). The
/// file leaves the registry either way.
int CloseOpenFile(OpenFile& file);

enum class FileOp { kOpen, kCreate, kRead, kWrite };

/// The error number a refusal of `op` is reported with.
int ErrorNumberFor(host::Fault fault, FileOp op);

/// Resolves a composed DOS path and finds it on the host. A bad name (64), an
/// unknown drive (68) or a missing directory (76) ends the run at `site`
/// before anything is opened or created.
host::Located FindDosFile(const Edition& edition, std::span<const std::string_view> environment,
                          std::string_view composed, FailSite site);

/// Opens a located file read-write, creating it empty first when it is
/// missing (or vanished meanwhile). A refused create ends the run at
/// `create_site`; other refusals of the open come back to the caller.
host::Opened OpenOrCreate(const host::Located& located, FailSite create_site);
