#include "system/open_files.h"

#include <cstdlib>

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

Status WriteOut(OpenFile& file, FailSite site) {
  if (file.buffer.empty()) return {};
  host::HoldTermination();
  const host::Refusal refusal = host::Files().WriteAt(file.handle, file.write_at, file.buffer);
  if (refusal.fault != host::Fault::kNone) RestoreFile(file);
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
