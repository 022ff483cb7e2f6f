#include "system/file_names.h"

#include <algorithm>
#include <array>

#include "host/dos_names.h"
#include "system/errors.h"
#include "system/formats.h"

namespace {

// Bytes a DOS name may not hold, besides those below 32.
constexpr std::string_view kForbiddenBytes = "\"+,:;<=>[]|";

using host::IsDosSeparator;
using host::ToUpperAscii;

// Looked up for every byte of every path, so a table rather than a search.
constexpr std::array<bool, 256> kForbiddenTable = [] {
  std::array<bool, 256> table{};
  for (size_t byte = 0; byte < 32; ++byte) table[byte] = true;
  for (char byte : kForbiddenBytes) table[static_cast<unsigned char>(byte)] = true;
  return table;
}();

bool IsForbidden(char byte) { return kForbiddenTable[static_cast<unsigned char>(byte)]; }

bool NamesDevice(std::string_view composed) { return host::FindDosDevice(composed) != nullptr; }

// The path being built and where its current component stands.
struct Resolver {
  NameRules rules;
  std::string path;
  size_t root_end = 0;         // just past the root separator
  size_t component_start = 0;  // where the current component begins
  int leading_dots = 0;        // the component so far is "." or ".."
  bool in_extension = false;
  size_t name_bytes = 0;
  size_t extension_bytes = 0;
  int error = 0;
  // A wildcard may be in the path: it is searched for at the end (a ".."
  // may have taken it out again).
  bool maybe_wildcard = false;
};

void Reject(Resolver& resolver) { resolver.error = errors::kBadFileName; }

bool IsWildcard(char byte) { return byte == '*' || byte == '?'; }

void Append(Resolver& resolver, char byte) {
  if (IsWildcard(byte)) resolver.maybe_wildcard = true;
  resolver.path += byte;
  if (resolver.path.size() > formats::kMaxResolvedPath) Reject(resolver);
}

void StartComponent(Resolver& resolver) {
  resolver.component_start = resolver.path.size();
  resolver.leading_dots = 0;
  resolver.in_extension = false;
  resolver.name_bytes = 0;
  resolver.extension_bytes = 0;
}

bool ComponentIsEmpty(const Resolver& resolver) {
  return resolver.path.size() == resolver.component_start;
}

// Drops "..", its separator and the component before it, keeping the
// separator that led to that component.
void RemoveParent(Resolver& resolver) {
  if (resolver.component_start == resolver.root_end) {
    Reject(resolver);
    return;
  }
  std::string& path = resolver.path;
  path.resize(resolver.component_start - 1);
  while (!IsDosSeparator(path.back())) path.pop_back();
}

// A "." or ".." component leaves the path together with its separator.
void ResolveDots(Resolver& resolver) {
  if (resolver.leading_dots == 1) {
    resolver.path.resize(resolver.component_start);
  } else {
    RemoveParent(resolver);
  }
  StartComponent(resolver);
}

void CloseComponent(Resolver& resolver, char separator) {
  if (resolver.leading_dots > 0) {
    ResolveDots(resolver);
    return;
  }
  Append(resolver, separator);
  StartComponent(resolver);
}

void TakeExtensionByte(Resolver& resolver, char byte) {
  if (resolver.rules.cut_extension && resolver.extension_bytes == formats::kMaxExtensionBytes) {
    return;  // dropped, as DOS drops what an 8.3 name has no room for
  }
  resolver.extension_bytes++;
  Append(resolver, byte);
}

void TakeNameByte(Resolver& resolver, char byte) {
  if (resolver.name_bytes == formats::kMaxNameBytes) {
    Append(resolver, '.');
    resolver.in_extension = true;
    TakeExtensionByte(resolver, byte);
    return;
  }
  resolver.name_bytes++;
  Append(resolver, byte);
}

void TakeDot(Resolver& resolver) {
  if (ComponentIsEmpty(resolver) || resolver.leading_dots == 1) {
    resolver.leading_dots++;
    Append(resolver, '.');
  } else if (resolver.in_extension || resolver.leading_dots == 2) {
    Reject(resolver);
  } else {
    resolver.in_extension = true;
    Append(resolver, '.');
  }
}

// A byte other than a dot after a leading "." or "..": only the base
// edition takes ".ABC", as an empty name with an extension.
void LeaveLeadingDots(Resolver& resolver) {
  if (resolver.leading_dots == 2 || !resolver.rules.dot_extension) {
    Reject(resolver);
    return;
  }
  resolver.leading_dots = 0;
  resolver.in_extension = true;
}

void TakeNameOrExtensionByte(Resolver& resolver, char upper) {
  if (resolver.in_extension) {
    TakeExtensionByte(resolver, upper);
  } else {
    TakeNameByte(resolver, upper);
  }
}

void TakeByte(Resolver& resolver, char byte) {
  bool high = static_cast<unsigned char>(byte) >= 127;
  if (IsForbidden(byte) || (high && !resolver.rules.high_bytes)) {
    Reject(resolver);
    return;
  }
  if (byte == '.') {
    TakeDot(resolver);
    return;
  }
  if (resolver.leading_dots > 0) LeaveLeadingDots(resolver);
  if (resolver.error != 0) return;
  TakeNameOrExtensionByte(resolver, ToUpperAscii(byte));
}

// A path ending in "." or ".." also loses the separator before it, unless
// that separator is the root.
void FinishPath(Resolver& resolver) {
  if (resolver.leading_dots == 0) return;
  ResolveDots(resolver);
  if (resolver.error == 0 && resolver.path.size() > resolver.root_end) {
    resolver.path.pop_back();
  }
}

// A test per byte: find_first_of would search its set once for each.
bool HoldsWildcard(std::string_view path) { return std::ranges::any_of(path, IsWildcard); }

// Puts "\" + the drive's current directory + "\" after the drive; the
// root gets a single "\".
int InsertCurrentDirectory(Resolver& resolver, char drive, const CurrentDirectories& directories) {
  std::string directory;
  if (!directories.directory_of || !directories.directory_of(drive, &directory)) {
    return errors::kDeviceUnavailable;
  }
  resolver.path += '\\';
  resolver.root_end = resolver.path.size();
  if (!directory.empty()) {
    resolver.path += directory + '\\';
    resolver.maybe_wildcard = true;  // the host's folder names may hold any byte
  }
  if (resolver.path.size() > formats::kMaxResolvedPath) {
    return errors::kBadFileName;
  }
  return 0;
}

bool NamesDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// Starts the path with its drive and root; consumes both from `rest`.
int StartPath(Resolver& resolver, std::string_view* rest, const CurrentDirectories& directories) {
  char drive = directories.current_drive;
  if (NamesDrive(*rest)) {
    drive = ToUpperAscii((*rest)[0]);
    rest->remove_prefix(2);
  }
  resolver.path = {drive, ':'};
  resolver.maybe_wildcard = IsWildcard(drive);
  if (rest->empty() || !IsDosSeparator(rest->front())) {
    return InsertCurrentDirectory(resolver, drive, directories);
  }
  resolver.path += rest->front();
  rest->remove_prefix(1);
  resolver.root_end = resolver.path.size();
  return 0;
}

ResolvedPath Failed(int error) { return ResolvedPath{error, "", false}; }

}  // namespace

bool NeedsCurrentDrive(std::string_view composed) {
  return !NamesDevice(composed) && !NamesDrive(composed);
}

ResolvedPath ResolvePath(const Edition& edition, std::string_view composed,
                         const CurrentDirectories& directories) {
  if (NamesDevice(composed)) return ResolvedPath{0, std::string(composed), true};

  Resolver resolver;
  resolver.rules = edition.name_rules;
  resolver.path.reserve(formats::kMaxResolvedPath + 1);  // one allocation, however it grows
  std::string_view rest = composed;
  if (int error = StartPath(resolver, &rest, directories)) return Failed(error);
  StartComponent(resolver);

  while (!rest.empty()) {
    const char byte = rest.front();
    rest.remove_prefix(1);
    if (IsDosSeparator(byte)) {
      CloseComponent(resolver, byte);
    } else {
      TakeByte(resolver, byte);
    }
    if (resolver.error != 0) return Failed(resolver.error);
  }
  FinishPath(resolver);
  if (resolver.error != 0) return Failed(resolver.error);
  if (resolver.maybe_wildcard && HoldsWildcard(resolver.path)) return Failed(errors::kBadFileName);
  return ResolvedPath{0, std::move(resolver.path), false};
}
