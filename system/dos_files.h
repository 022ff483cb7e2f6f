#pragma once
// Finding a composed DOS file name on the host, and opening it with the
// create-when-missing rule both board files share.

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "system/drives.h"
#include "system/edition.h"
#include "system/errors.h"
#include "system/lookup.h"

/// Resolves a composed DOS path into a full one. A bad name (64) or an
/// unknown drive (68) ends the run at `site`.
std::string ResolveDosName(const Edition& edition, const DriveMap& drives,
                           std::string_view composed, FailSite site);

/// Finds a resolved DOS path on the host. A missing directory (76), a link
/// the run may not follow (75) and the like end the run at `site`.
Located LocateDosFile(const DriveMap& drives, const std::string& dos_path, FailSite site);

/// Resolves a composed DOS path and finds it on the host, ending the run at
/// `site` before anything is opened or created when either fails.
Located FindDosFile(const Edition& edition, const DriveMap& drives, std::string_view composed,
                    FailSite site);

/// Opens a located file read-write, creating it empty first when it is
/// missing (or vanished meanwhile). A refused create ends the run at
/// `create_site`; other refusals of the open come back to the caller.
host::Opened OpenOrCreate(const Located& located, FailSite create_site);
