// Resolves arbitrary composed paths in both editions. The first byte picks
// the edition and the shape of the current directories; the rest is the path.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "run/editions.h"
#include "system/file_names.h"
#include "system/formats.h"

namespace {

// The oracle knows the editions by which profile it holds, not by the
// profile's own fields: those are what it checks.
bool IsGerman(const Edition& edition) { return &edition == &kGermanEdition; }

using fuzz::Require;

// The drives the system knows and their current directories.
struct Drives {
  char current = 'C';
  std::map<char, std::string> directories;

  std::optional<std::string> DirectoryOf(char drive) const {
    auto found = directories.find(drive);
    if (found == directories.end()) return std::nullopt;
    return found->second;
  }
};

// A current directory of 8-byte components whose inserted form "C:\...\"
// is `path_bytes` long, to reach the length limit from either side.
std::string DeepDirectory(size_t path_bytes) {
  const size_t size = path_bytes - 4;  // "C:\" before it and "\" after it
  std::string directory;
  while (directory.size() < size) directory += "DIRECTRY\\";
  directory.resize(size);
  if (directory.back() == '\\') directory.back() = 'X';
  return directory;
}

Drives DrivesOfShape(int shape) {
  Drives drives;
  drives.directories = {{'C', "BBS"}, {'D', ""}, {'E', "WORK\\MAIL.BOX"}};
  switch (shape) {
    case 0: drives.directories['C'] = ""; break;
    case 1: break;
    case 2: drives.directories['C'] = "BBS\\MAX.DIR\\SUB"; break;
    case 3: drives.directories['C'] = DeepDirectory(formats::kMaxResolvedPath - 4); break;
    case 4: drives.directories['C'] = DeepDirectory(formats::kMaxResolvedPath); break;
    case 5: drives.directories['C'] = DeepDirectory(formats::kMaxResolvedPath + 1); break;
    case 6: drives.directories.erase('C'); break;  // its directory cannot be read
    default: drives.current = 'D'; break;
  }
  return drives;
}

CurrentDirectories AsCurrentDirectories(const Drives& drives) {
  CurrentDirectories directories;
  directories.current_drive = drives.current;
  directories.directory_of = [&drives](char drive, std::string* directory) {
    std::optional<std::string> found = drives.DirectoryOf(drive);
    if (found) *directory = *found;
    return found.has_value();
  };
  return directories;
}

char Upper(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

bool NamesDrive(std::string_view composed) { return composed.size() >= 2 && composed[1] == ':'; }

// Whether the resolver has to ask for the drive's current directory.
bool IsRelative(std::string_view composed) {
  std::string_view rest = NamesDrive(composed) ? composed.substr(2) : composed;
  return rest.empty() || !IsSeparator(rest.front());
}

char DriveOf(std::string_view composed, const Drives& drives) {
  return NamesDrive(composed) ? Upper(composed[0]) : drives.current;
}

bool IsNameByte(unsigned char byte, bool german) {
  static constexpr std::string_view kForbidden = "\"+,:;<=>[]|*?";
  if (byte < 32 || kForbidden.find(static_cast<char>(byte)) != std::string_view::npos) return false;
  return german || byte < 127;
}

// Each component is empty (a doubled separator) or an 8.3-style name: at most
// one dot, at most 8 bytes before it, in the German edition a name part and
// at most 3 bytes after it.
void CheckComponent(std::string_view component, bool german, std::string_view path) {
  if (component.empty()) return;
  Require(component != "." && component != "..", "dot components are resolved", path);
  const size_t dot = component.find('.');
  const size_t name = dot == std::string_view::npos ? component.size() : dot;
  Require(name <= formats::kMaxNameBytes, "a name part has at most 8 bytes", path);
  if (dot == std::string_view::npos) return;
  const std::string_view extension = component.substr(dot + 1);
  Require(extension.find('.') == std::string_view::npos, "one dot a component", path);
  if (!german) return;
  Require(name > 0, "German names are not empty before the dot", path);
  Require(extension.size() <= formats::kMaxExtensionBytes, "German extensions have at most 3 bytes",
          path);
}

void CheckComponents(std::string_view below_root, bool german, std::string_view path) {
  size_t start = 0;
  for (size_t at = 0; at <= below_root.size(); ++at) {
    if (at < below_root.size() && !IsSeparator(below_root[at])) continue;
    CheckComponent(below_root.substr(start, at - start), german, path);
    start = at + 1;
  }
}

void CheckResolved(const Edition& edition, std::string_view composed, const std::string& path,
                   const Drives& drives) {
  const bool german = IsGerman(edition);
  Require(path.size() <= formats::kMaxResolvedPath, "at most 129 bytes", path);
  Require(path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]),
          "drive, colon and root separator", path);
  Require(path[0] == DriveOf(composed, drives), "the named or current drive", path);
  for (unsigned char byte : std::string_view(path).substr(2)) {
    Require(byte == '\\' || byte == '/' || byte == '.' || IsNameByte(byte, german),
            "only name bytes after the drive", path);
    Require(byte < 'a' || byte > 'z', "letters in upper case", path);
  }
  CheckComponents(std::string_view(path).substr(3), german, path);
}

// A resolved path resolves to itself: nothing is left to change.
void CheckFixedPoint(const Edition& edition, const std::string& path, const Drives& drives) {
  const ResolvedPath again = ResolvePath(edition, path, AsCurrentDirectories(drives));
  Require(again.error == 0 && again.path == path, "a resolved path resolves to itself", path);
}

void CheckDevice(std::string_view composed, const ResolvedPath& resolved) {
  Require(resolved.error == 0 && resolved.path == composed, "a device path stays as it is",
          composed);
  Require(composed.size() >= 5 && composed[4] == ':', "a device name ends in a colon", composed);
}

void CheckError(std::string_view composed, const ResolvedPath& resolved, const Drives& drives) {
  Require(resolved.error == 64 || resolved.error == 68, "error 0, 64 or 68", composed);
  Require(resolved.path.empty() && !resolved.device, "a failure gives no path", composed);
  const bool unreadable = IsRelative(composed) && !drives.DirectoryOf(DriveOf(composed, drives));
  Require((resolved.error == 68) == unreadable,
          "68 exactly when the directory to insert cannot be read", composed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Edition& edition = (data[0] & 1) != 0 ? kGermanEdition : kBaseEdition;
  const Drives drives = DrivesOfShape((data[0] >> 1) & 7);
  const std::string_view composed(reinterpret_cast<const char*>(data) + 1, size - 1);

  const ResolvedPath resolved = ResolvePath(edition, composed, AsCurrentDirectories(drives));
  if (resolved.device) {
    CheckDevice(composed, resolved);
  } else if (resolved.error != 0) {
    CheckError(composed, resolved, drives);
  } else {
    CheckResolved(edition, composed, resolved.path, drives);
    CheckFixedPoint(edition, resolved.path, drives);
  }
  return 0;
}
