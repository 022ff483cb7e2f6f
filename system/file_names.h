#pragma once
// Resolution of a composed file name into a full DOS path: drive and
// directory made explicit, letters upper case, "." and ".." resolved, the
// DOS name rules enforced. Nothing is asked of the file system but the
// current drive and directory.

#include <functional>
#include <string>
#include <string_view>

#include "system/edition.h"

/// The current drive, and the current directory of any drive as DOS reports
/// it (upper case, '\' separators, no leading or trailing '\', empty for the
/// root); false when the drive has none.
struct CurrentDirectories {
  char current_drive = 'C';
  std::function<bool(char drive, std::string* directory)> directory_of;
};

struct ResolvedPath {
  int error = 0;        // 0, 64 (bad file name) or 68 (device unavailable)
  std::string path;     // "C:\MAX\LASTUS01.BBS", or a device path unchanged
  bool device = false;  // the path names a device (KYBD:, LPT1:, ...)
};

/// Whether resolving `composed` looks at the current drive: true unless it
/// names a device or starts with a drive letter and ':'.
bool NeedsCurrentDrive(std::string_view composed);

/// Resolves `composed` by the edition's rules.
ResolvedPath ResolvePath(const Edition& edition, std::string_view composed,
                         const CurrentDirectories& directories);
