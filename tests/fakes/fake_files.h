#pragma once
// A file system in memory behind the file seam, for unit tests: it refuses
// what a test tells it to, when it tells it to, and records what was asked.
// The lookup above the seam runs on it as on the host's.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/file_system.h"

class FakeFiles final : public host::FileSystem {
 public:
  FakeFiles() { host::SetFiles(this); }
  ~FakeFiles() { host::SetFiles(nullptr); }
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  // Every file is a regular one (or, with `kind` kStream, a FIFO) in a
  // folder that holds it; `entries` adds links, devices and the like.
  host::EntryStatus LinkStatus(const std::string& named) override {
    ++link_statuses;
    return StatusOfPath(ThroughLinks(named));
  }
  // A link leads to its `links` target; a missing target is missing.
  host::EntryStatus PathStatus(const std::string& path) override {
    const auto link = links.find(path);
    return LinkStatus(link != links.end() ? link->second : path);
  }
  host::Refusal ListFolder(const std::string& named, std::vector<std::string>* names) override {
    ++listings;
    const auto link = links.find(named);
    const std::string path = ThroughLinks(link != links.end() ? link->second : named);
    names->clear();
    if (!IsFolder(path)) return {host::Fault::kPathMissing};
    const std::string prefix = Inside(path);
    auto add = [&](const std::string& inside) {
      if (!inside.starts_with(prefix)) return;
      std::string name = inside.substr(prefix.size());
      name = name.substr(0, name.find('/'));
      if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
    };
    for (const auto& [inside, bytes] : files) add(inside);
    for (const auto& [inside, status] : entries) add(inside);
    for (const std::string& inside : folders) add(inside);
    return {};
  }
  bool CanonicalPath(const std::string& path, std::string* canonical) override {
    *canonical = path;
    return true;
  }
  bool WorkingDirectory(std::string* path) override {
    *path = cwd;
    return true;
  }
  uint32_t UserId() override { return user; }
  host::Opened OpenHostFile(const std::string& host_path, host::Access access,
                            host::FileKind /*kind*/, bool /*follow_link*/,
                            host::Sharing sharing) override {
    RunBeforeOpen();
    // A name the fake does not hold is missing, as on a disk, whatever
    // faults are lined up for the files it holds.
    if (files.count(host_path) == 0) {
      ++missing_opens;
      return {-1, host::Fault::kFileMissing};
    }
    opens.push_back(access);
    sharings.push_back(sharing);
    if (!open_faults.empty()) {
      const host::Refusal refusal = open_faults.front();
      open_faults.pop_front();
      if (refusal.fault != host::Fault::kNone) return {-1, refusal.fault, refusal.os_error};
    }
    const int handle = next_handle++;
    handles[handle] = host_path;
    inodes[handle] = inode;
    return {handle, host::Fault::kNone};
  }
  host::Refusal CreateHostFile(const std::string& host_path) override {
    ++creates;
    if (create_fault.fault != host::Fault::kNone) return create_fault;
    if (entries.count(host_path) == 0) files.try_emplace(host_path);
    return {};
  }

  // A handle of the walk names the folder or link it was opened on, and
  // keeps naming it when SwapNames moves it.
  host::Opened OpenFolder(const std::string& named) override {
    const auto link = links.find(named);
    const std::string path = ThroughLinks(link != links.end() ? link->second : named);
    if (!IsFolder(path)) return {-1, host::Fault::kPathMissing, host::kNoSuchEntryError};
    return Hold(path);
  }
  host::Opened OpenEntryAt(int folder, const std::string& name) override {
    const std::string path = Join(held.at(folder), name);
    const host::EntryStatus status = StatusOfPath(path);
    if (status.fault != host::Fault::kNone) return {-1, status.fault, status.os_error};
    return Hold(path);
  }
  host::EntryStatus EntryStatusAt(int folder, const std::string& name) override {
    return StatusOfPath(Join(held.at(folder), name));
  }
  host::Refusal ReadLinkAt(int folder, const std::string& name, std::string* target) override {
    const std::string path = name.empty() ? held.at(folder) : Join(held.at(folder), name);
    const auto link = links.find(path);
    if (link == links.end()) return {host::Fault::kOther};
    *target = link->second;
    return {};
  }
  host::Refusal ListFolderAt(int folder, std::vector<std::string>* names) override {
    return ListFolder(held.at(folder), names);
  }
  host::Opened OpenFileAt(int folder, const std::string& name, host::Access access,
                          host::FileKind file_kind, host::Sharing sharing) override {
    RunBeforeOpen();
    const std::string path = Join(held.at(folder), name);
    if (links.count(path) != 0) return {-1, host::Fault::kForeignLink};
    return OpenHostFile(path, access, file_kind, false, sharing);
  }
  host::Refusal CreateFileAt(int folder, const std::string& name) override {
    return CreateHostFile(Join(held.at(folder), name));
  }

  // The board's owner exchanging two names, as renameat2 with
  // RENAME_EXCHANGE does: what is below each goes along, and so do the
  // handles held on them.
  void SwapNames(const std::string& first, const std::string& second) {
    auto swapped = [&](const std::string& path) {
      for (const auto& [from, to] : {std::pair{first, second}, std::pair{second, first}}) {
        if (path == from || path.starts_with(from + "/")) return to + path.substr(from.size());
      }
      return path;
    };
    auto rekey = [&](auto& map) {
      std::remove_reference_t<decltype(map)> moved;
      for (auto& [path, value] : map) moved.emplace(swapped(path), std::move(value));
      map = std::move(moved);
    };
    rekey(files);
    rekey(entries);
    rekey(links);
    for (std::string& folder : folders) folder = swapped(folder);
    for (auto& [handle, path] : held) path = swapped(path);
    for (auto& [handle, path] : handles) path = swapped(path);
  }
  // While `swaps` lasts, each lock is granted on a file that was replaced
  // while the run waited for it: the name leads to another one now. Once
  // `locked_times` is over, `lock_fault` refuses the lock, if set.
  host::Refusal LockWholeFile(int /*handle*/) override {
    ++locks;
    if (locked_times > 0) {
      --locked_times;
      return locked;
    }
    if (lock_fault.fault != host::Fault::kNone) return lock_fault;
    if (swaps > 0) {
      --swaps;
      ++inode;
      kind = kind_after_swap;
    }
    return {};
  }
  host::Refusal ReadSome(int handle, size_t count, std::string* bytes) override {
    if (kind == host::FileKind::kStream) return ReadStream(count, bytes);
    if (read_fault.fault != host::Fault::kNone) return read_fault;
    const std::string& file = File(handle);
    size_t& at = read_at[handle];
    *bytes = file.substr(std::min(at, file.size()), count);
    at += bytes->size();
    return {};
  }
  // Fake time passes only here: up to the next piece, or the whole wait.
  bool WaitReadable(int /*handle*/, int timeout_ms) override {
    if (stream.empty()) {
      if (!writer_stays) return true;
    } else if (stream.front().at_ms <= now_ms + timeout_ms) {
      now_ms = std::max(now_ms, stream.front().at_ms);
      return true;
    }
    now_ms += timeout_ms;
    return false;
  }
  host::Refusal StatusOf(int handle, host::FileStatus* status) override {
    if (const auto walked = held.find(handle); walked != held.end()) {
      const host::EntryStatus entry = StatusOfPath(walked->second);
      *status = {entry.device, entry.inode, 0, entry.type, entry.owner, entry.links};
      return {};
    }
    host::EntryStatus entry;
    entry.owner = user;
    if (const auto found = entries.find(handles.at(handle)); found != entries.end())
      entry = found->second;
    *status = {0,
               inodes.at(handle),
               static_cast<int64_t>(File(handle).size()),
               host::EntryType::kRegular,
               entry.owner,
               entry.links};
    return {};
  }
  host::Refusal ReadAt(int handle, int64_t offset, size_t count, std::string* bytes) override {
    if (read_fault.fault != host::Fault::kNone) return read_fault;
    *bytes = File(handle).substr(static_cast<size_t>(offset), count);
    return {};
  }
  // With a write fault set, the next write puts `partial_bytes` of its
  // bytes in place and then fails, as a disk that filled up midway does.
  host::Refusal WriteAt(int handle, int64_t offset, std::string_view bytes) override {
    writes.emplace_back(bytes);
    host::Refusal fault;
    if (write_fault.fault != host::Fault::kNone) {
      fault = write_fault;
      write_fault = {};
      bytes = bytes.substr(0, std::min(partial_bytes, bytes.size()));
    }
    std::string& file = files[handles.at(handle)];
    const auto at = static_cast<size_t>(offset);
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
    return fault;
  }
  host::Refusal Truncate(int handle, int64_t size) override {
    files[handles.at(handle)].resize(static_cast<size_t>(size));
    return {};
  }
  bool ReadAppendNote(int handle, std::string* note) override {
    const auto kept = notes.find(handles.at(handle));
    if (kept == notes.end()) return false;
    *note = kept->second;
    return true;
  }
  bool KeepAppendNote(int handle, std::string_view note) override {
    if (!keeps_notes) return false;
    notes[handles.at(handle)] = note;
    noted.emplace_back(note);
    return true;
  }
  void DropAppendNote(int handle) override { notes.erase(handles.at(handle)); }
  host::Refusal CloseHandle(int handle) override {
    if (held.erase(handle) != 0) return {};
    closes.push_back(handle);
    handles.erase(handle);
    return close_fault;
  }
  void Sleep(int milliseconds) override { slept_ms += milliseconds; }
  int64_t MonotonicMs() override { return now_ms; }
  host::FileFacts DescribeFile(const std::string& path) override {
    const host::EntryStatus entry = PathStatus(path);
    host::FileFacts facts;
    facts.fault = entry.fault;
    facts.os_error = entry.os_error;
    if (entry.type == host::EntryType::kDirectory) facts.type = host::FileType::kDirectory;
    if (entry.type == host::EntryType::kOther) facts.type = host::FileType::kFifo;
    if (const auto file = files.find(path); file != files.end())
      facts.size = static_cast<int64_t>(file->second.size());
    facts.owner_known = true;
    facts.owner = entry.owner;
    return facts;
  }
  host::Refusal MayAccess(const std::string& path, host::Permission permission) override {
    if (const auto refused = access_faults.find(path); refused != access_faults.end()) {
      if (permission != host::Permission::kRead) return refused->second;
    }
    return {};
  }
  int64_t LockHolder(int /*handle*/) override { return lock_holder; }

  // What the files hold, by host path.
  std::map<std::string, std::string> files;
  // Folders with nothing in them yet (a folder that holds a file needs no
  // entry here), and entries other than plain files, by host path.
  std::vector<std::string> folders = {"/board"};  // where the tests keep their files
  std::map<std::string, host::EntryStatus> entries;
  std::map<std::string, std::string> links;  // where each link of `entries` leads
  std::string cwd = "/";
  uint32_t user = 1000;
  host::FileKind kind = host::FileKind::kPlain;  // of every file found
  // The refusals to give, with the errno each comes with (0 for none).
  std::deque<host::Refusal> open_faults;  // one per open, kNone lets it through
  host::Refusal create_fault;
  int locked_times = 0;  // locks refused as held elsewhere before one is granted
  host::Refusal locked = {host::Fault::kLocked, 0};  // how each of those is refused
  host::Refusal lock_fault;                          // then, when set, every lock
  int swaps = 0;  // locks that find the name leading to another file
  host::FileKind kind_after_swap = host::FileKind::kPlain;
  host::Refusal read_fault;  // every read of a plain file
  host::Refusal write_fault;
  size_t partial_bytes = 0;
  host::Refusal close_fault;
  // With kind kStream, what the writer sends: each piece readable from its
  // time on; after the last one the writer stays silent or closes its end.
  struct Piece {
    int64_t at_ms;
    std::string bytes;
  };
  std::deque<Piece> stream;
  bool writer_stays = true;
  int64_t now_ms = 0;
  // What MayAccess refuses to write (or create in), by host path, and the
  // process a refused lock names (0: none).
  std::map<std::string, host::Refusal> access_faults;
  int64_t lock_holder = 0;

  // The append notes each file keeps, by host path; without `keeps_notes`
  // the fake is a file system that keeps none.
  std::map<std::string, std::string> notes;
  bool keeps_notes = true;
  // Run once, at the next open of a file: what another process does
  // between a run's lookup and its open.
  std::function<void()> before_open;

  std::vector<host::Access> opens;      // of the names it holds
  int missing_opens = 0;                // of names it does not hold
  std::vector<host::Sharing> sharings;  // the share mode of each open, in order
  std::vector<std::string> writes;
  std::vector<std::string> noted;  // every note kept, in order
  std::vector<int> closes;
  int creates = 0, locks = 0, slept_ms = 0, link_statuses = 0, listings = 0;

  // The handles of files and of the walk still open.
  size_t OpenHandles() const { return handles.size() + held.size(); }

 private:
  // What the entry at `path` is, a link as itself. A file's owner and
  // names are those its `entries` status gives, else the run's user's and
  // one.
  host::EntryStatus StatusOfPath(const std::string& path) const {
    if (const auto entry = entries.find(path); entry != entries.end()) return entry->second;
    if (files.count(path) != 0) {
      const host::EntryType type =
          kind == host::FileKind::kStream ? host::EntryType::kOther : host::EntryType::kRegular;
      return {host::Fault::kNone, type, user, 0, inode};
    }
    if (IsFolder(path)) return {host::Fault::kNone, host::EntryType::kDirectory, user, 0, 0};
    return {host::Fault::kFileMissing, host::EntryType::kRegular, 0, 0, 0, host::kNoSuchEntryError};
  }

  // `name` in the folder at `folder`; ".." is the folder above.
  static std::string Join(const std::string& folder, const std::string& name) {
    if (name == ".") return folder;
    if (name == "..") {
      const size_t slash = folder.rfind('/');
      return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
    }
    return Inside(folder) + name;
  }

  void RunBeforeOpen() {
    if (before_open) std::exchange(before_open, nullptr)();
  }

  host::Opened Hold(const std::string& path) {
    const int handle = next_handle++;
    held[handle] = path;
    return {handle, host::Fault::kNone};
  }

  std::string& File(int handle) { return files[handles.at(handle)]; }

  // A path below a linked folder, as below the folder the link leads to.
  std::string ThroughLinks(const std::string& path) const {
    for (const auto& [link, target] : links) {
      if (path.starts_with(link + "/")) return target + path.substr(link.size());
    }
    return path;
  }

  static std::string Inside(const std::string& folder) {
    return folder.ends_with('/') ? folder : folder + "/";
  }

  bool IsFolder(const std::string& path) const {
    if (path == "/" || std::find(folders.begin(), folders.end(), path) != folders.end())
      return true;
    const std::string inside = Inside(path);
    auto holds = [&](const std::string& other) { return other.starts_with(inside); };
    return std::any_of(files.begin(), files.end(),
                       [&](const auto& file) { return holds(file.first); }) ||
           std::any_of(entries.begin(), entries.end(),
                       [&](const auto& e) { return holds(e.first); }) ||
           std::any_of(folders.begin(), folders.end(), holds);
  }

  host::Refusal ReadStream(size_t count, std::string* bytes) {
    bytes->clear();
    if (stream.empty()) return {writer_stays ? host::Fault::kNotReady : host::Fault::kNone};
    Piece& next = stream.front();
    if (next.at_ms > now_ms) return {host::Fault::kNotReady};
    *bytes = next.bytes.substr(0, count);
    next.bytes.erase(0, bytes->size());
    if (next.bytes.empty()) stream.pop_front();
    return {};
  }

  std::map<int, std::string> handles;
  std::map<int, std::string> held;  // the walk's handles, by what they name
  std::map<int, size_t> read_at;
  std::map<int, uint64_t> inodes;  // of the file each handle has open
  uint64_t inode = 1;              // of the file the name leads to
  int next_handle = 10;
};
