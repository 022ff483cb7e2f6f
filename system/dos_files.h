#pragma once
// Finding a composed DOS file name on the host, and opening it with the
// create-when-missing rule both board files share.

#include <span>
#include <string_view>

#include "host/file_system.h"
#include "system/edition.h"
#include "system/errors.h"

/// Resolves a composed DOS path and finds it on the host. A bad name (64), an
/// unknown drive (68) or a missing directory (76) ends the run at `site`
/// before anything is opened or created.
host::Located FindDosFile(const Edition& edition, std::span<const std::string_view> environment,
                          std::string_view composed, FailSite site);

/// Opens a located file read-write, creating it empty first when it is
/// missing (or vanished meanwhile). A refused create ends the run at
/// `create_site`; other refusals of the open come back to the caller.
host::Opened OpenOrCreate(const host::Located& located, FailSite create_site);
