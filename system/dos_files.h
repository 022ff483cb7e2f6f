#pragma once
// Finding a composed DOS file name on the host, and opening it with the
// create-when-missing rule both board files share.

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "system/diagnostic.h"
#include "system/edition.h"
#include "system/errors.h"
#include "system/lookup.h"
#include "system/result.h"
#include "system/run_state.h"

/// Starts `file` on `drives` for a path composed of `value`, the value of
/// `variable`, and `fixed_bytes` bytes of the program's own (the variable
/// is unset when that is all there is).
void StartBoardFile(BoardFile& file, const DriveMap& drives, std::string_view variable,
                    std::string_view value, std::string_view task, std::string composed,
                    size_t fixed_bytes);

/// Resolves `file.composed` into `file.resolved`; `file` becomes the one
/// the run's failure report names. A bad name (64) fails at `site`.
Status ResolveDosFile(RunState& run, BoardFile& file, FailSite site);

/// Resolves `file.composed` and finds it on the host, filling in
/// `file.resolved` and `file.located`; `file` becomes the one the run's
/// failure report names. A bad name (64), an unknown drive (68), a missing
/// directory (76), a link the run may not follow (75) and the like fail at
/// `site` before anything is opened or created.
Status FindDosFile(RunState& run, BoardFile& file, FailSite site);

/// Finds `file.resolved` on the host again, into `file.located`; it fails
/// at `site` as FindDosFile does.
Status LocateDosFile(BoardFile& file, FailSite site);

/// Opens a located file read-write with the share mode `sharing`, creating
/// it empty first when it is missing (or vanished meanwhile). A refused
/// create fails at `create_site`; other refusals of the open come back in
/// the Opened.
Result<host::Opened> OpenOrCreate(const Located& located, host::Sharing sharing,
                                  FailSite create_site);
