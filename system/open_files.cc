#include "system/open_files.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "host/file_system.h"
#include "host/signals.h"
#include "system/formats.h"

namespace {

// Puts the file back as it was when it was opened: the bytes the buffer
// overwrote, and the old length. What these calls meet cannot change the
// failure that called for them.
void RestoreFile(const OpenFile& file) {
  if (file.restore_size < 0) return;
  host::Files().WriteAt(file.handle, file.write_at, file.restore_bytes);
  host::Files().Truncate(file.handle, file.restore_size);
}

// The note a write leaves while it lasts: where it starts and how many bytes
// it writes, in decimal. A kill the write cannot hold back (SIGKILL, the
// power) may leave it done in part; the next run finds the note.
std::string AppendNote(int64_t at, size_t length) {
  return std::to_string(at) + " " + std::to_string(length);
}

struct NotedAppend {
  int64_t at = 0;
  int64_t length = 0;
};

bool ParseNumber(std::string_view text, int64_t* number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return error == std::errc() && end == text.data() + text.size() && *number >= 0;
}

bool ParseAppendNote(std::string_view note, NotedAppend* append) {
  const size_t space = note.find(' ');
  if (space == std::string_view::npos) return false;
  return ParseNumber(note.substr(0, space), &append->at) &&
         ParseNumber(note.substr(space + 1), &append->length);
}

Status WriteOut(OpenFile& file, FailSite site) {
  if (file.buffer.empty()) return {};
  host::FileSystem& files = host::Files();
  host::HoldTermination();
  const bool noted =
      files.KeepAppendNote(file.handle, AppendNote(file.write_at, file.buffer.size()));
  const host::Refusal refusal = files.WriteAt(file.handle, file.write_at, file.buffer);
  if (refusal.fault != host::Fault::kNone) RestoreFile(file);
  if (noted) files.DropAppendNote(file.handle);
  host::ReleaseTermination();
  if (refusal.fault != host::Fault::kNone)
    return HostFailure(file.board_file, site, FileOp::kWrite, refusal);
  file.write_at += static_cast<int64_t>(file.buffer.size());
  file.buffer.clear();
  return {};
}

}  // namespace

// A slot not in use is as a new one: none has been used yet, or
// CloseOpenFile has reset it.
OpenFile& TrackOpenFile(OpenFiles& files, int handle, const BoardFile* board_file) {
  for (OpenFile& file : files.slots) {
    if (!file.in_use) {
      file.in_use = true;
      file.handle = handle;
      file.board_file = board_file;
      return file;
    }
  }
  // A run holds one file at a time: no free slot is a fault of the program.
  std::abort();
}

OpenFile* FirstOpenFile(OpenFiles& files) {
  for (OpenFile& file : files.slots)
    if (file.in_use) return &file;
  return nullptr;
}

Status WriteToFile(OpenFile& file, std::string_view bytes, FailSite site) {
  while (!bytes.empty()) {
    const size_t room = formats::kWriteBufferSize - file.buffer.size();
    const size_t take = bytes.size() < room ? bytes.size() : room;
    file.buffer.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (file.buffer.size() == formats::kWriteBufferSize) {
      if (Status written = WriteOut(file, site); !written.Ok()) return written;
    }
  }
  return {};
}

// Only a file that ends inside the noted write was cut short by it: one
// that ends where the write began never got its bytes, one that ends at or
// past its end got them all (and maybe more from later runs of a host that
// kept no note), and one shorter than where it began was emptied by the
// mailer since. The bytes before the write are never touched.
Result<int64_t> PutRightTornAppend(OpenFile& file, int64_t* size) {
  host::FileSystem& files = host::Files();
  std::string note;
  if (!files.ReadAppendNote(file.handle, &note)) return int64_t{-1};
  NotedAppend append;
  const bool torn =
      ParseAppendNote(note, &append) && *size > append.at && *size < append.at + append.length;
  if (torn) {
    const host::Refusal refusal = files.Truncate(file.handle, append.at);
    if (refusal.fault != host::Fault::kNone)
      return HostFailure(file.board_file, FailSite::kWriteInfo, FileOp::kWrite, refusal);
  }
  files.DropAppendNote(file.handle);
  if (!torn) return int64_t{-1};
  const int64_t had = *size;
  *size = append.at;
  return had;
}

Status CloseAllFiles(OpenFiles& files) {
  while (OpenFile* file = FirstOpenFile(files)) {
    if (Status closed = CloseOpenFile(*file); !closed.Ok()) return closed;
  }
  return {};
}

Status CloseOpenFile(OpenFile& file) {
  const bool writes = !file.buffer.empty();
  Status written = WriteOut(file, FailSite::kCloseFiles);
  const host::Refusal closed = host::Files().CloseHandle(file.handle);
  // A host may report a write it deferred (network volumes, quotas) only at
  // the close: after writing, a refused close means the bytes may be lost.
  if (written.Ok() && writes && closed.fault != host::Fault::kNone)
    written = HostFailure(file.board_file, FailSite::kCloseFiles, FileOp::kWrite, closed);
  file = OpenFile{};
  return written;
}
