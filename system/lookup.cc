#include "system/lookup.h"

#include <optional>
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

// Built in one allocation: a lookup joins a path for every component.
std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// One component of a path as found on the host.
struct Entry {
  host::Fault fault = host::Fault::kNone;
  bool found = false;
  std::string path;  // where it is, or where to create it as spelled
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

// What the entry found with `status` (its lstat) is. A link the run may
// follow is described by what it leads to; a dangling one is a plain file
// (it opens as a missing one).
void DescribeFound(const host::EntryStatus& status, Entry& entry) {
  entry.found = true;
  if (status.type != host::EntryType::kLink) {
    Describe(status, entry);
    return;
  }
  if (!MayFollow(status)) {
    entry.fault = host::NoteRefusal(host::Fault::kForeignLink, 0);
    return;
  }
  entry.link = true;
  const host::EntryStatus target = host::Files().PathStatus(entry.path);
  if (target.fault == host::Fault::kNone) Describe(target, entry);
}

// Of the entries equal to `name` ignoring ASCII case, the first in byte
// order, so the choice does not depend on the order the host lists them.
Entry FindEntryIgnoringCase(const std::string& directory, std::string_view name, Entry entry) {
  std::vector<std::string> names;
  const host::Fault listed = host::Files().ListFolder(directory, &names);
  if (listed != host::Fault::kNone) {
    entry.fault = listed;
    return entry;
  }
  const std::string* best = nullptr;
  for (const std::string& candidate : names) {
    if (!host::EqualIgnoringAsciiCase(candidate, name)) continue;
    if (best == nullptr || candidate < *best) best = &candidate;
  }
  if (best == nullptr) return entry;
  const std::string path = JoinHostPath(directory, *best);
  const host::EntryStatus status = host::Files().LinkStatus(path);
  // Gone again since the listing: missing, to be created as spelled.
  if (status.fault != host::Fault::kNone) return entry;
  entry.path = path;
  DescribeFound(status, entry);
  return entry;
}

Entry FindEntry(const std::string& directory, std::string_view name) {
  Entry entry;
  entry.path = JoinHostPath(directory, name);
  const host::EntryStatus status = host::Files().LinkStatus(entry.path);
  if (status.fault == host::Fault::kNone) {
    DescribeFound(status, entry);
    return entry;
  }
  if (status.fault != host::Fault::kFileMissing) {
    entry.fault = host::NoteRefusal(status.fault, status.os_error);
    return entry;
  }
  return FindEntryIgnoringCase(directory, name, std::move(entry));
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  components.reserve(path.size() / 2 + 1);  // the most there can be
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !host::IsDosSeparator(path[i])) continue;
    if (i > start) components.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return components;
}

Located NotFound(host::Fault fault) {
  Located located;
  located.fault = fault;
  return located;
}

// Where a lookup gave up: the folder it looked in and the component.
Located StoppedAt(const std::string& folder, std::string_view component, host::Fault fault) {
  Located located;
  located.fault = fault;
  located.host_path = folder;
  located.stopped_at = component;
  return located;
}

}  // namespace

Located LocateDosPath(const DriveMap& drives, std::string_view dos_path) {
  if (const host::DosDevice* device = host::FindDosDevice(dos_path)) return LocateDevice(*device);

  const std::string_view* folder =
      dos_path.size() >= 2 && dos_path[1] == ':' ? DriveFolder(drives, dos_path[0]) : nullptr;
  if (folder == nullptr) return NotFound(host::Fault::kNoDevice);
  std::vector<std::string_view> components = SplitComponents(dos_path.substr(2));
  Located located;
  located.host_path = *folder;
  located.exists = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    Entry entry = FindEntry(located.host_path, components[i]);
    if (entry.fault != host::Fault::kNone)
      return StoppedAt(located.host_path, components[i], entry.fault);
    if (!last && !entry.directory) {
      const int error = entry.found ? host::kNotAFolderError : host::kNoSuchEntryError;
      return StoppedAt(located.host_path, components[i],
                       host::NoteRefusal(host::Fault::kPathMissing, error));
    }
    located.host_path = std::move(entry.path);
    located.exists = entry.found;
    located.kind = entry.kind;
    located.follow_link = entry.link;
    located.device = entry.device;
    located.inode = entry.inode;
  }
  return located;
}
