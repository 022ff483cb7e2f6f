#pragma once
// The table that turns a Windows error into the kind of refusal the
// programs act on, and the forms a path takes on its way to Windows. Only
// host/ and its tests use it; the file operations themselves are the
// seam's (host/file_system.h).

#include <string>
#include <string_view>

#include "host/file_system.h"

namespace host {

/// The fault for a Windows error (GetLastError); `on_directory` tells a
/// missing folder of the path from the missing file itself.
Fault ErrorFault(unsigned long error, bool on_directory);

/// ErrorFault with the error it came from: what the operations here give
/// back on a refusal.
Refusal RefusalFromError(unsigned long error, bool on_directory);

/// A path of CP437 bytes as the wide characters Windows takes.
std::wstring WidePath(std::string_view path);

/// Wide characters from Windows as CP437 bytes ('?' for a character code
/// page 437 lacks).
std::string NarrowPath(std::wstring_view path);

/// The path GetFinalPathNameByHandle gives ("\\?\C:\BBS", "\\?\UNC\srv\x")
/// in the form paths are compared in: "C:/BBS", "//srv/x"; no '/' at the
/// end, so a drive's root is "C:".
std::string HostFormOfFinalPath(std::string_view final_path);

}  // namespace host
