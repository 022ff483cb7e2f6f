#pragma once
// The task's info file: named from MCMAIL and the task digit, opened for
// appending with every other writer shut out.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "system/diagnostic.h"
#include "system/edition.h"
#include "system/open_files.h"
#include "system/result.h"
#include "system/run_state.h"
#include "system/settings.h"

/// <MCMAIL>\Mcmail<last byte of the task number>.Inh, composed byte for
/// byte from the value of MCMAIL.
std::string InfoFilePath(std::string_view folder, std::string_view task_number);

/// Where a record goes in a file of `size` bytes whose last bytes are
/// `tail`: over a run of end-of-file marks that reaches the end, else at the
/// end. A mark followed by anything else is data and stays.
int64_t WritePosition(std::string_view tail, int64_t size);

/// Starts `file` for the info file of `task_number` as the settings name
/// it: the file a run appends to, before it is found.
void StartInfoFile(BoardFile& file, const Settings& settings, std::string_view task_number);

/// The failure a run reports when the read-write open of the info file was
/// refused (`refused`): an access error, or a write-protected file.
/// Probes a write-only open to tell which.
Failure RefusedInfoOpen(const BoardFile& board_file, host::Refusal refused);

/// Opens (creating when missing) and locks the info file, waiting a while for
/// another run that holds it, and positions it for appending. The file stays
/// open, among the run's open files, until the final close. A failure comes
/// back for the run to report, the file left open for the end of the run to
/// close. `run.info_file` is filled as the file is found, for the line a
/// failure writes on standard error. Named for the run's task.
Result<OpenFile*> OpenInfoFile(RunState& run);
