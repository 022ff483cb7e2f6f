#pragma once
// The run's open files and their write buffers. The final close of the run
// and the ways a run ends both close files through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/errors.h"
#include "system/result.h"

struct BoardFile;  // system/diagnostic.h

struct OpenFile {
  bool in_use = false;
  int handle = -1;
  const BoardFile* board_file = nullptr;  // the run's file it is, for a failure to name
  std::string buffer;                     // bytes waiting to be written at `write_at`
  int64_t write_at = 0;                   // where the buffer goes
  // How to put the file back if writing the buffer fails: the size it had
  // and the bytes from `write_at` to that size. restore_size < 0: nothing.
  int64_t restore_size = -1;
  std::string restore_bytes;
};

/// The files one run holds open. The programs never hold more than one at a
/// time; a few slots spare.
struct OpenFiles {
  std::array<OpenFile, 4> slots;
};

/// Puts an open host handle of `board_file` (null: of none) under the run's
/// care.
OpenFile& TrackOpenFile(OpenFiles& files, int handle, const BoardFile* board_file);

/// The first file still open, or null.
OpenFile* FirstOpenFile(OpenFiles& files);

/// Adds bytes to the file's write buffer, writing it out when it fills; a
/// write that fails then fails at `site`.
Status WriteToFile(OpenFile& file, std::string_view bytes, FailSite site);

/// Writes the buffer out and closes the file; on a failed write the file is
/// put back as it was, and the failure (61, 70 or 75) is at the final
/// close's site. The file leaves the run's care either way.
Status CloseOpenFile(OpenFile& file);

/// What a run killed while it wrote to the file left, put right: when the
/// note its append left says the file now ends inside what it was
/// writing, the file is cut back to where that write began, and `*size`
/// becomes that. Gives the size it had (-1 when nothing was cut); a cut the
/// host refuses fails as a write of the record. The note goes
/// either way.
Result<int64_t> PutRightTornAppend(OpenFile& file, int64_t* size);

/// The run's final close: writes out and closes every open file. A file
/// that cannot be written out fails at once, the files after it left open
/// for the failure's end of the run to close.
Status CloseAllFiles(OpenFiles& files);
