#include "system/lookup.h"

#include <utility>
#include <vector>

#include "host/dos_names.h"

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (handle >= 0) host::Files().CloseHandle(handle);
    handle = std::exchange(other.handle, -1);
  }
  return *this;
}

HeldFolder::~HeldFolder() {
  if (handle >= 0) host::Files().CloseHandle(handle);
}

namespace {

// As many links as the kernel follows in one path: more is a loop.
constexpr int kMostLinks = 40;

host::Refusal RefusalOf(const host::Opened& opened) { return {opened.fault, opened.os_error}; }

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

// In a board folder that another user may write, a link that user planted
// could lead to any file the run can reach: only links of the run's own user
// or of root are followed. The run's user is asked only when a link is met.
bool MayFollow(uint32_t owner) { return owner == 0 || owner == host::Files().UserId(); }

// A folder reached, held, or why not.
struct Reached {
  host::Refusal refusal;
  HeldFolder folder;
};

// The next part of a link's target, taken off the front of `rest`; empty
// when there is none.
std::string_view NextPart(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && rest[start] == '/') ++start;
  size_t end = start;
  while (end < rest.size() && rest[end] != '/') ++end;
  const std::string_view part = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return part;
}

// The target of the link held by `link`, whose status is `status`, when
// the run may follow it and has not followed too many links yet.
host::Refusal ReadFollowable(int link, const host::FileStatus& status, int& links_left,
                             std::string* target) {
  if (!MayFollow(status.owner)) return {host::Fault::kForeignLink, 0};
  if (--links_left < 0) return {host::Fault::kPathMissing, host::kLinkLoopError};
  return host::Files().ReadLinkAt(link, "", target);
}

// Adds the parts of a link's target to those still to walk, which are
// taken from the back.
void AddParts(std::vector<std::string>& pending, std::string_view target) {
  std::vector<std::string> parts;
  for (std::string_view part = NextPart(target); !part.empty(); part = NextPart(target))
    parts.emplace_back(part);
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// An absolute target is walked from its root: "/", or a drive's root
// ("C:/...", as Windows gives a link's target), taken off the target.
host::Refusal StartFromRootIfAbsolute(std::string_view& target, HeldFolder& at) {
  std::string root = "/";
  if (target.size() >= 2 && target[1] == ':') {
    root = std::string(target.substr(0, 2)) + "/";
    target.remove_prefix(2);
  } else if (!target.starts_with('/')) {
    return {};
  }
  const host::Opened root_folder = host::Files().OpenFolder(root);
  if (root_folder.fault != host::Fault::kNone) return RefusalOf(root_folder);
  at = HeldFolder(root_folder.handle);
  return {};
}

// The folder a link's target names, walked part by part from `from` (the
// folder that holds the link) or, for an absolute target, from the root;
// each link on the way is walked the same way from the folder it is in.
// Each entry is opened first and then asked what it is, so what is checked
// is what is entered.
Reached WalkToFolder(int from, std::string_view target, int& links_left) {
  host::FileSystem& files = host::Files();
  Reached at;
  std::vector<std::string> pending;
  at.refusal = StartFromRootIfAbsolute(target, at.folder);
  AddParts(pending, target);
  while (at.refusal.fault == host::Fault::kNone && !pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    const int current = at.folder.handle >= 0 ? at.folder.handle : from;
    const host::Opened opened = files.OpenEntryAt(current, part);
    if (opened.fault != host::Fault::kNone) return {RefusalOf(opened), {}};
    HeldFolder entry(opened.handle);
    host::FileStatus status;
    at.refusal = files.StatusOf(entry.handle, &status);
    if (at.refusal.fault != host::Fault::kNone) break;
    if (status.type == host::EntryType::kDirectory) {
      at.folder = std::move(entry);
      continue;
    }
    if (status.type != host::EntryType::kLink) {
      at.refusal = {host::Fault::kPathMissing, host::kNotAFolderError};
      break;
    }
    std::string link_target;
    at.refusal = ReadFollowable(entry.handle, status, links_left, &link_target);
    std::string_view rest = link_target;
    if (at.refusal.fault == host::Fault::kNone)
      at.refusal = StartFromRootIfAbsolute(rest, at.folder);
    AddParts(pending, rest);
  }
  if (at.refusal.fault != host::Fault::kNone) return {at.refusal, {}};
  if (at.folder.handle >= 0) return at;
  // The target is the folder it is in: held again, as the walk's own.
  const host::Opened self = files.OpenEntryAt(from, ".");
  if (self.fault != host::Fault::kNone) return {RefusalOf(self), {}};
  at.folder = HeldFolder(self.handle);
  return at;
}

// Into `entry`, opened as an entry of `folder`: a folder, or a link the
// run may follow to one. The entry is asked what it is once it is open, so
// what is checked is what is entered.
Reached Enter(int folder, HeldFolder entry, int& links_left) {
  host::FileStatus status;
  if (const host::Refusal asked = host::Files().StatusOf(entry.handle, &status);
      asked.fault != host::Fault::kNone)
    return {asked, {}};
  if (status.type == host::EntryType::kDirectory) return {{}, std::move(entry)};
  if (status.type != host::EntryType::kLink)
    return {{host::Fault::kPathMissing, host::kNotAFolderError}, {}};
  std::string target;
  if (const host::Refusal read = ReadFollowable(entry.handle, status, links_left, &target);
      read.fault != host::Fault::kNone)
    return {read, {}};
  return WalkToFolder(folder, target, links_left);
}

// Where a link at a file's name leads: the folder that holds the file and
// the file's name and status there, or why it leads nowhere.
struct LinkEnd {
  host::Refusal refusal;
  HeldFolder folder;
  std::string name;
  host::EntryStatus status;
};

// A target split into the folder part and the last name ("." for a target
// that ends in '/').
std::pair<std::string_view, std::string> SplitTarget(std::string_view target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(target)};
  const std::string_view last = target.substr(slash + 1);
  return {target.substr(0, slash + 1), last.empty() ? std::string(".") : std::string(last)};
}

// Follows the link `name` of `folder`, and each link its target is in turn,
// to the file at the end.
LinkEnd FollowToFile(int folder, std::string name, int& links_left) {
  host::FileSystem& files = host::Files();
  LinkEnd end;
  int in = folder;
  for (;;) {
    const host::Opened opened = files.OpenEntryAt(in, name);
    if (opened.fault != host::Fault::kNone) {
      end.refusal = RefusalOf(opened);
      return end;
    }
    const HeldFolder link(opened.handle);
    host::FileStatus status;
    end.refusal = files.StatusOf(link.handle, &status);
    if (end.refusal.fault != host::Fault::kNone) return end;
    // A link that is no longer one was put there by someone while it was
    // being followed.
    if (status.type != host::EntryType::kLink) {
      end.refusal = {host::Fault::kForeignLink, 0};
      return end;
    }
    std::string target;
    end.refusal = ReadFollowable(link.handle, status, links_left, &target);
    if (end.refusal.fault != host::Fault::kNone) return end;
    auto [folder_part, last] = SplitTarget(target);
    Reached reached = WalkToFolder(in, folder_part, links_left);
    if (reached.refusal.fault != host::Fault::kNone) {
      end.refusal = reached.refusal;
      return end;
    }
    end.folder = std::move(reached.folder);
    in = end.folder.handle;
    end.name = std::move(last);
    end.status = files.EntryStatusAt(in, end.name);
    if (end.status.fault != host::Fault::kNone || end.status.type != host::EntryType::kLink)
      return end;
    name = end.name;
  }
}

// One component of a path as found on the host.
struct Entry {
  host::Refusal refusal;  // why the lookup cannot go on here
  std::string name;       // as found, or as spelled when missing
  bool found = false;
  host::FileKind kind = host::FileKind::kPlain;
  bool link = false;  // a link the run may follow
  uint64_t device = 0;
  uint64_t inode = 0;
  HeldFolder link_folder;  // a file reached through a link: its folder
  std::string link_name;   // and its name there
  host::Refusal unreachable;
};

// A directory counts as plain: opening it fails as it always did.
void Describe(const host::EntryStatus& status, Entry& entry) {
  const bool plain =
      status.type == host::EntryType::kRegular || status.type == host::EntryType::kDirectory;
  entry.kind = plain ? host::FileKind::kPlain : host::FileKind::kStream;
  entry.device = status.device;
  entry.inode = status.inode;
}

// Of the entries in `folder`, the first in byte order equal to `name`
// ignoring ASCII case, so the choice does not depend on the order the host
// lists them; empty when there is none.
host::Refusal MatchIgnoringCase(int folder, std::string_view name, std::string* match) {
  std::vector<std::string> names;
  const host::Refusal listed = host::Files().ListFolderAt(folder, &names);
  if (listed.fault != host::Fault::kNone) return listed;
  const std::string* best = nullptr;
  for (const std::string& candidate : names) {
    if (!host::EqualIgnoringAsciiCase(candidate, name)) continue;
    if (best == nullptr || candidate < *best) best = &candidate;
  }
  match->clear();
  if (best != nullptr) *match = *best;
  return {};
}

// A link at a file's name that the run may follow: where it ends. A link of
// another user on the way is refused; a target that is not there (or not
// reachable) opens as what the open would meet.
void FollowFoundLink(int folder, Entry& entry, int& links_left) {
  entry.link = true;
  LinkEnd end = FollowToFile(folder, entry.name, links_left);
  if (end.refusal.fault == host::Fault::kForeignLink) {
    entry.refusal = end.refusal;
  } else if (end.refusal.fault != host::Fault::kNone) {
    const bool missing = end.refusal.os_error == host::kNoSuchEntryError;
    entry.unreachable =
        missing ? host::Refusal{host::Fault::kFileMissing, end.refusal.os_error} : end.refusal;
  } else if (end.status.fault != host::Fault::kNone) {
    entry.unreachable = {end.status.fault, end.status.os_error};
  } else {
    Describe(end.status, entry);
    entry.link_folder = std::move(end.folder);
    entry.link_name = std::move(end.name);
  }
}

// The path's last component in `folder`: by its own name, or else by a
// name equal to it ignoring case; missing, as spelled.
Entry FindFile(int folder, std::string_view component, int& links_left) {
  host::FileSystem& files = host::Files();
  Entry entry;
  entry.name = component;
  host::EntryStatus status = files.EntryStatusAt(folder, entry.name);
  if (status.fault == host::Fault::kFileMissing) {
    std::string match;
    entry.refusal = MatchIgnoringCase(folder, component, &match);
    if (entry.refusal.fault != host::Fault::kNone || match.empty()) return entry;
    status = files.EntryStatusAt(folder, match);
    // Gone again since the listing: missing, to be created as spelled.
    if (status.fault != host::Fault::kNone) return entry;
    entry.name = std::move(match);
  } else if (status.fault != host::Fault::kNone) {
    entry.refusal = {status.fault, status.os_error};
    return entry;
  }
  entry.found = true;
  if (status.type != host::EntryType::kLink) {
    Describe(status, entry);
  } else if (!MayFollow(status.owner)) {
    entry.refusal = {host::Fault::kForeignLink, 0};
  } else {
    FollowFoundLink(folder, entry, links_left);
  }
  return entry;
}

// A folder on the path in `folder`: by its own name, or else by a name
// equal to it ignoring case; `name` becomes the one found.
Reached EnterFolder(int folder, std::string_view component, std::string& name, int& links_left) {
  host::FileSystem& files = host::Files();
  name = component;
  host::Opened opened = files.OpenEntryAt(folder, name);
  if (opened.fault == host::Fault::kFileMissing) {
    if (const host::Refusal matched = MatchIgnoringCase(folder, component, &name);
        matched.fault != host::Fault::kNone)
      return {matched, {}};
    if (!name.empty()) opened = files.OpenEntryAt(folder, name);
    if (name.empty() || opened.fault == host::Fault::kFileMissing)
      return {{host::Fault::kPathMissing, host::kNoSuchEntryError}, {}};
  }
  if (opened.fault != host::Fault::kNone) return {RefusalOf(opened), {}};
  Reached reached = Enter(folder, HeldFolder(opened.handle), links_left);
  const host::Fault fault = reached.refusal.fault;
  // A link whose target is no folder, or not there, is no folder either.
  if (fault != host::Fault::kNone && fault != host::Fault::kForeignLink &&
      fault != host::Fault::kNoHandles && fault != host::Fault::kNoMemory)
    reached.refusal = {host::Fault::kPathMissing, host::kNotAFolderError};
  return reached;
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
void StopAt(Located& located, std::string_view component, host::Refusal refusal) {
  located.fault = refusal.fault;
  located.os_error = refusal.os_error;
  located.host_path.resize(located.folder_text_size);
  located.stopped_at = component;
  located.exists = false;
  ReleaseFolders(located);
}

// `path` with `name` added as its last component.
void AddComponent(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// Takes what the lookup found of the last component into `located`.
void Settle(Located& located, Entry& entry) {
  if (entry.refusal.fault != host::Fault::kNone) {
    StopAt(located, located.dos_name, entry.refusal);
    return;
  }
  located.host_path.resize(located.folder_text_size);
  AddComponent(located.host_path, entry.name);
  located.exists = entry.found;
  located.kind = entry.kind;
  located.follow_link = entry.link;
  located.device = entry.device;
  located.inode = entry.inode;
  located.name = std::move(entry.name);
  located.link_folder = std::move(entry.link_folder);
  located.link_name = std::move(entry.link_name);
  located.unreachable = entry.unreachable;
}

// The folder of the drive `dos_path` names; empty for none.
std::string_view FolderOfDrive(const DriveMap& drives, std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' ? DriveFolder(drives, dos_path[0])
                                                    : std::string_view();
}

// The drive's folder as configured, links and all: the sysop's choice.
host::Refusal OpenDriveFolder(std::string_view folder, Located& located) {
  const host::Opened opened = host::Files().OpenFolder(std::string(folder));
  if (opened.fault != host::Fault::kNone) return RefusalOf(opened);
  located.folder = HeldFolder(opened.handle);
  return {};
}

}  // namespace

Located LocateDosPath(const DriveMap& drives, std::string_view dos_path, std::string room) {
  if (const host::DosDevice* device = host::FindDosDevice(dos_path)) return LocateDevice(*device);

  const std::string_view folder = FolderOfDrive(drives, dos_path);
  if (folder.empty()) return NotFound(host::Fault::kNoDevice);
  Located located;
  // The host path is built alongside the walk, for the messages, in one
  // allocation: each component adds no more bytes than it and its
  // separator have in the DOS path.
  std::string& path = located.host_path;
  path = std::move(room);
  path.reserve(folder.size() + dos_path.size());
  path = folder;
  located.exists = true;
  std::string_view rest = dos_path.substr(2);
  std::string_view component = NextComponent(rest);
  if (component.empty()) return located;
  located.folder_text_size = path.size();
  if (const host::Refusal opened = OpenDriveFolder(folder, located);
      opened.fault != host::Fault::kNone) {
    StopAt(located, component, opened);
    return located;
  }
  int links_left = kMostLinks;
  for (std::string_view next = NextComponent(rest); !next.empty(); next = NextComponent(rest)) {
    std::string name;
    Reached reached = EnterFolder(located.folder.handle, component, name, links_left);
    if (reached.refusal.fault != host::Fault::kNone) {
      StopAt(located, component, reached.refusal);
      return located;
    }
    located.folder = std::move(reached.folder);
    AddComponent(path, name);
    located.folder_text_size = path.size();
    component = next;
  }
  located.dos_name = component;
  Entry entry = FindFile(located.folder.handle, component, links_left);
  Settle(located, entry);
  return located;
}

void LocateAgain(Located& located) {
  int links_left = kMostLinks;
  Entry entry = FindFile(located.folder.handle, located.dos_name, links_left);
  Settle(located, entry);
}

void ReleaseFolders(Located& located) {
  located.folder = HeldFolder();
  located.link_folder = HeldFolder();
}

int FileFolderOf(const Located& located) {
  return located.link_folder.handle >= 0 ? located.link_folder.handle : located.folder.handle;
}

const std::string& FileNameOf(const Located& located) {
  return located.link_folder.handle >= 0 ? located.link_name : located.name;
}
