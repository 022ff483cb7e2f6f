#pragma once
// The table that turns an errno into the kind of refusal the programs act
// on. Only host/ and its tests use it; the file operations themselves are
// the seam's (host/file_system.h).

#include "host/file_system.h"

namespace host {

/// The fault for an errno value; `on_directory` tells an ENOENT on a
/// directory of the path from one on the file itself.
Fault FaultKind(int error, bool on_directory);

/// FaultKind with the errno it came from: what the operations here give
/// back on a refusal.
Refusal RefusalFromErrno(int error, bool on_directory);

}  // namespace host
