#pragma once
// Finding a composed DOS file name on the host, and opening it with the
// create-when-missing rule both board files share.

#include <span>
#include <string_view>

#include "host/file_system.h"
#include "system/diagnostic.h"
#include "system/edition.h"
#include "system/errors.h"

/// Resolves `file.composed` and finds it on the host, filling in
/// `file.resolved` and `file.located`; `file` becomes the one a failure
/// report names. A bad name (64), an unknown drive (68) or a missing
/// directory (76) ends the run at `site` before anything is opened or
/// created.
void FindDosFile(const Edition& edition, BoardFile& file, FailSite site);

/// Opens a located file read-write, creating it empty first when it is
/// missing (or vanished meanwhile). A refused create ends the run at
/// `create_site`; other refusals of the open come back to the caller.
host::Opened OpenOrCreate(const host::Located& located, FailSite create_site);
