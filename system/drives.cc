#include "system/drives.h"

#include <optional>

#include "host/dos_names.h"
#include "host/file_system.h"

namespace {

constexpr std::string_view kDriveVariable = "CALLINK_DRIVE_";

bool IsDriveLetter(char drive) { return drive >= 'A' && drive <= 'Z'; }

size_t IndexOf(char drive) { return static_cast<size_t>(drive - 'A'); }

// The part of `path` below `directory` ("" for the directory itself), or
// none when `path` lies elsewhere. Both are canonical.
std::optional<std::string> PathBelow(const std::string& directory, const std::string& path) {
  if (directory == "/") return path.substr(1);
  if (path.compare(0, directory.size(), directory) != 0) return std::nullopt;
  if (path.size() == directory.size()) return std::string();
  if (path[directory.size()] != '/') return std::nullopt;
  return path.substr(directory.size() + 1);
}

struct DriveOfCwd {
  char drive = 'C';
  std::optional<std::string> below;  // the working directory under it
};

// Mappings are compared as canonical paths, so that a mapping through a
// symbolic link or with a trailing '/' still holds the working directory.
DriveOfCwd FindDriveOfCwd(const DriveMap& drives) {
  host::FileSystem& files = host::Files();
  DriveOfCwd found;
  std::string cwd;
  if (!files.WorkingDirectory(&cwd)) return found;
  size_t longest = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string_view folder = DriveFolder(drives, drive);
    std::string canonical;
    if (folder.empty() || !files.CanonicalPath(std::string(folder), &canonical)) continue;
    std::optional<std::string> below = PathBelow(canonical, cwd);
    if (below && (!found.below || canonical.size() > longest)) {
      found = {drive, below};
      longest = canonical.size();
    }
  }
  return found;
}

std::string DosDirectory(std::string_view host_relative) {
  std::string directory = host::UpperAscii(host_relative);
  for (char& byte : directory) {
    if (byte == '/') byte = '\\';
  }
  return directory;
}

}  // namespace

DriveMap ReadDriveMap(std::span<const std::string_view> environment) {
  DriveMap drives;
  std::array<bool, 26> named{};
  const size_t letter = kDriveVariable.size();
  for (std::string_view entry : environment) {
    if (entry.size() <= letter + 1 || !entry.starts_with(kDriveVariable) ||
        !IsDriveLetter(entry[letter]) || entry[letter + 1] != '=')
      continue;
    const size_t index = IndexOf(entry[letter]);
    if (named[index]) continue;
    named[index] = true;
    drives.folders[index] = entry.substr(letter + 2);
    drives.mapped[index] = !drives.folders[index].empty();
  }
  return drives;
}

// The host's own drives are asked for as they are needed: a run asks for a
// letter or two, of 26.
std::string_view DriveFolder(const DriveMap& drives, char drive) {
  if (!IsDriveLetter(drive)) return {};
  const size_t index = IndexOf(drive);
  return drives.mapped[index] ? drives.folders[index] : host::NativeDriveFolder(drive);
}

DriveMapping DriveMappingOf(const DriveMap& drives, char drive) {
  DriveMapping mapping;
  const std::string_view folder = DriveFolder(drives, drive);
  if (folder.empty()) return mapping;
  mapping.known = true;
  mapping.mapped = drives.mapped[IndexOf(drive)];
  mapping.directory = folder;
  return mapping;
}

char CurrentDrive(const DriveMap& drives) { return FindDriveOfCwd(drives).drive; }

bool CurrentDirectory(const DriveMap& drives, char drive, std::string* directory) {
  if (DriveFolder(drives, drive).empty()) return false;
  DriveOfCwd current = FindDriveOfCwd(drives);
  if (drive != current.drive) {
    directory->clear();
    return true;
  }
  if (!current.below) return false;  // the working directory is unreadable
  *directory = DosDirectory(*current.below);
  return true;
}
