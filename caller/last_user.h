#pragma once
// Reads the four caller fields from the start of a task's last-user file.

#include <string>
#include <string_view>

#include "system/caller_fields.h"
#include "system/diagnostic.h"
#include "system/edition.h"
#include "system/result.h"
#include "system/run_state.h"
#include "system/settings.h"

/// <MAX>\Lastus<task number>.Bbs, composed byte for byte from the value
/// of MAX.
std::string LastUserPath(std::string_view folder, std::string_view task_number);

/// Starts `file` for the last-user file of `task_number` as the settings
/// name it: the file a run reads, before it is found.
void StartLastUserFile(BoardFile& file, const Settings& settings, std::string_view task_number);

/// Opens the last-user file the lookup found, as a run opens one that is
/// there: read-write; refused, then write-only, then read-only. Creates
/// nothing; a refusal fails as the run's open does.
Result<int> OpenFoundLastUser(const BoardFile& file);

/// The four caller fields from the start of the plain last-user file open
/// on `file`, in one read as a run reads them.
Status ReadPlainFields(const OpenFile& file, CallerFields& fields);

/// Opens the last-user file of the run's task (creating it empty when
/// missing), reads 36, 36, 21 and 15 bytes and closes it. A refusal comes
/// back as the failure the run reports, the file left open for the end of
/// the run to close. `run.last_user` is filled as the file is found (for
/// the line a failure writes on standard error); a file that had to be
/// created, one that gave a blank caller (empty, shorter than a name, or
/// all blanks), or MAX unset, leaves a note for standard error.
Result<CallerFields> ReadCallerFields(RunState& run);
