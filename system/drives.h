#pragma once
// Drive letters and the host folders they stand for: the map read once at
// the start of a run, and the current drive and directory DOS would report.

#include <array>
#include <span>
#include <string>
#include <string_view>

/// The host folder of each drive letter A to Z the environment maps; empty
/// for a letter it leaves. The mapped folders point into the environment the
/// map was read from, which lives as long as the run.
struct DriveMap {
  std::array<std::string_view, 26> folders;
  std::array<bool, 26> mapped{};  // by CALLINK_DRIVE_<letter>, not by default
};

/// The map the environment makes: CALLINK_DRIVE_<letter> names a letter's
/// folder (the first entry of a name counts; an empty value maps nothing);
/// a letter it leaves is the host's own drive of that letter, if any
/// (host::NativeDriveFolder).
DriveMap ReadDriveMap(std::span<const std::string_view> environment);

/// The folder `drive` stands for: the mapped one, or else the host's own
/// drive of that letter; empty for an unknown drive. It stays valid as long
/// as the map.
std::string_view DriveFolder(const DriveMap& drives, char drive);

/// What a drive letter stands for on the host: known when it is mapped or
/// is the default drive C (the host's root).
struct DriveMapping {
  bool known = false;
  bool mapped = false;  // by CALLINK_DRIVE_<letter>, not the default
  std::string directory;
};
DriveMapping DriveMappingOf(const DriveMap& drives, char drive);

/// The drive whose folder holds the working directory (the longest such
/// mapping; C when none does).
char CurrentDrive(const DriveMap& drives);

/// The current directory of a drive as DOS reports it: upper case, '\'
/// separators, no leading or trailing '\' (empty for the root). False when
/// the drive is not mapped, or it is the current drive and the working
/// directory cannot be read.
bool CurrentDirectory(const DriveMap& drives, char drive, std::string* directory);
