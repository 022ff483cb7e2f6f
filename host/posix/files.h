#pragma once
// The table that turns an errno into the kind of refusal the programs act
// on. Only host/ and its tests use it; the file operations themselves are
// the seam's (host/file_system.h).

#include "host/file_system.h"

namespace host {

/// The fault for an errno value; `on_directory` tells an ENOENT on a
/// directory of the path from one on the file itself.
Fault FaultKind(int error, bool on_directory);

/// FaultKind, noted as the latest refusal (LastRefusal) with its errno: what
/// the operations here return on a refusal.
Fault FaultFromErrno(int error, bool on_directory);

}  // namespace host
