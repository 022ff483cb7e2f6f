#include "system/lookup.h"

#include <vector>

#include "host/dos_names.h"

namespace {

// A device is only handed out when its node is there, so that nothing ever
// creates a plain file in its place.
Located LocateDevice(const host::DosDevice& device) {
  Located located;
  if (device.host_path == nullptr) {
    located.fault = host::Fault::kNoDevice;
    return located;
  }
  const host::EntryStatus status = host::Files().PathStatus(device.host_path);
  if (status.fault != host::Fault::kNone) {
    located.fault = host::Fault::kNoDevice;
    return located;
  }
  located.host_path = device.host_path;
  located.exists = true;
  located.kind = host::FileKind::kDevice;
  located.follow_link = true;  // the host's own node, not a board file
  located.device = status.device;
  located.inode = status.inode;
  return located;
}

// One component of a path as found on the host; the path it was found at
// is the lookup's own.
struct Entry {
  host::Refusal refusal;  // why the lookup cannot go on here
  bool found = false;
  host::FileKind kind = host::FileKind::kPlain;
  bool directory = false;
  bool link = false;  // a link the run may follow
  uint64_t device = 0;
  uint64_t inode = 0;
};

// A directory counts as plain: opening it fails as it always did.
void Describe(const host::EntryStatus& status, Entry& entry) {
  const bool plain =
      status.type == host::EntryType::kRegular || status.type == host::EntryType::kDirectory;
  entry.kind = plain ? host::FileKind::kPlain : host::FileKind::kStream;
  entry.directory = status.type == host::EntryType::kDirectory;
  entry.device = status.device;
  entry.inode = status.inode;
}

// In a board folder that another user may write, a link that user planted
// could lead to any file the run can reach: only links of the run's own user
// or of root are followed. The run's user is asked only when a link is met.
bool MayFollow(const host::EntryStatus& link) {
  return link.owner == 0 || link.owner == host::Files().UserId();
}

// What the entry at `path` found with `status` (its lstat) is. A link the
// run may follow is described by what it leads to; a dangling one is a
// plain file (it opens as a missing one).
void DescribeFound(const host::EntryStatus& status, const std::string& path, Entry& entry) {
  entry.found = true;
  if (status.type != host::EntryType::kLink) {
    Describe(status, entry);
    return;
  }
  if (!MayFollow(status)) {
    entry.refusal = {host::Fault::kForeignLink, 0};
    return;
  }
  entry.link = true;
  const host::EntryStatus target = host::Files().PathStatus(path);
  if (target.fault == host::Fault::kNone) Describe(target, entry);
}

// Of the entries in the folder that `path` ends in `name` in, the first in
// byte order equal to `name` ignoring ASCII case, so the choice does not
// depend on the order the host lists them; `path` then ends in its name
// (the same length). None, and `path` stays as spelled, to create it so.
Entry FindEntryIgnoringCase(std::string& path, size_t folder_size, std::string_view name,
                            Entry entry) {
  const std::string directory = path.substr(0, folder_size);
  std::vector<std::string> names;
  const host::Refusal listed = host::Files().ListFolder(directory, &names);
  if (listed.fault != host::Fault::kNone) {
    entry.refusal = listed;
    return entry;
  }
  const std::string* best = nullptr;
  for (const std::string& candidate : names) {
    if (!host::EqualIgnoringAsciiCase(candidate, name)) continue;
    if (best == nullptr || candidate < *best) best = &candidate;
  }
  if (best == nullptr) return entry;
  const size_t name_start = path.size() - name.size();
  path.replace(name_start, name.size(), *best);
  const host::EntryStatus status = host::Files().LinkStatus(path);
  if (status.fault != host::Fault::kNone) {
    // Gone again since the listing: missing, to be created as spelled.
    path.replace(name_start, name.size(), name);
    return entry;
  }
  DescribeFound(status, path, entry);
  return entry;
}

// Looks for `name` in the folder `path` names, and makes `path` the entry's:
// by its own name, or else by a name equal to it ignoring case.
Entry FindEntry(std::string& path, std::string_view name) {
  const size_t folder_size = path.size();
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  Entry entry;
  const host::EntryStatus status = host::Files().LinkStatus(path);
  if (status.fault == host::Fault::kNone) {
    DescribeFound(status, path, entry);
    return entry;
  }
  if (status.fault != host::Fault::kFileMissing) {
    entry.refusal = {status.fault, status.os_error};
    return entry;
  }
  return FindEntryIgnoringCase(path, folder_size, name, entry);
}

// The next component of a DOS path, taken off the front of `rest`; empty
// when there is none.
std::string_view NextComponent(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && host::IsDosSeparator(rest[start])) ++start;
  size_t end = start;
  while (end < rest.size() && !host::IsDosSeparator(rest[end])) ++end;
  const std::string_view component = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return component;
}

Located NotFound(host::Fault fault) {
  Located located;
  located.fault = fault;
  return located;
}

// Where a lookup gave up: the folder it looked in and the component.
Located StoppedAt(std::string folder, std::string_view component, host::Refusal refusal) {
  Located located;
  located.fault = refusal.fault;
  located.os_error = refusal.os_error;
  located.host_path = std::move(folder);
  located.stopped_at = component;
  return located;
}

// The folder of the drive `dos_path` names; empty for none.
std::string_view FolderOfDrive(const DriveMap& drives, std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' ? DriveFolder(drives, dos_path[0])
                                                    : std::string_view();
}

}  // namespace

Located LocateDosPath(const DriveMap& drives, std::string_view dos_path, std::string room) {
  if (const host::DosDevice* device = host::FindDosDevice(dos_path)) return LocateDevice(*device);

  const std::string_view folder = FolderOfDrive(drives, dos_path);
  if (folder.empty()) return NotFound(host::Fault::kNoDevice);
  Located located;
  // Built in place in one allocation: each component adds no more bytes
  // than it and its separator have in the DOS path.
  std::string& path = located.host_path;
  path = std::move(room);
  path.reserve(folder.size() + dos_path.size());
  path = folder;
  located.exists = true;
  std::string_view rest = dos_path.substr(2);
  std::string_view component = NextComponent(rest);
  while (!component.empty()) {
    const std::string_view next = NextComponent(rest);
    const size_t folder_size = path.size();
    const Entry entry = FindEntry(path, component);
    if (entry.refusal.fault != host::Fault::kNone) {
      path.resize(folder_size);
      return StoppedAt(std::move(path), component, entry.refusal);
    }
    if (!next.empty() && !entry.directory) {
      const int error = entry.found ? host::kNotAFolderError : host::kNoSuchEntryError;
      path.resize(folder_size);
      return StoppedAt(std::move(path), component, {host::Fault::kPathMissing, error});
    }
    located.exists = entry.found;
    located.kind = entry.kind;
    located.follow_link = entry.link;
    located.device = entry.device;
    located.inode = entry.inode;
    component = next;
  }
  return located;
}
