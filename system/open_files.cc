#include "system/open_files.h"

#include "host/file_system.h"
#include "host/signals.h"
#include "system/errors.h"
#include "system/formats.h"

namespace {

// Puts the file back as it was when it was opened: the bytes the buffer
// overwrote, and the old length.
void RestoreFile(const OpenFile& file) {
  if (file.restore_size < 0) return;
  host::Files().WriteAt(file.handle, file.write_at, file.restore_bytes);
  host::Files().Truncate(file.handle, file.restore_size);
}

int WriteOut(OpenFile& file) {
  if (file.buffer.empty()) return 0;
  host::HoldTermination();
  const host::Fault fault = host::Files().WriteAt(file.handle, file.write_at, file.buffer);
  if (fault != host::Fault::kNone) RestoreFile(file);
  host::ReleaseTermination();
  if (fault != host::Fault::kNone) return ErrorNumberFor(fault, FileOp::kWrite);
  file.write_at += static_cast<int64_t>(file.buffer.size());
  file.buffer.clear();
  return 0;
}

}  // namespace

// A slot not in use is as a new one: none has been used yet, or
// CloseOpenFile has reset it.
OpenFile& TrackOpenFile(OpenFiles& files, int handle) {
  for (OpenFile& file : files.slots) {
    if (!file.in_use) {
      file.in_use = true;
      file.handle = handle;
      return file;
    }
  }
  // Unreachable with one file open at a time; never lose track of a handle.
  OpenFile& last = files.slots.back();
  host::Files().CloseHandle(last.handle);
  last = OpenFile{};
  last.in_use = true;
  last.handle = handle;
  return last;
}

OpenFile* FirstOpenFile(OpenFiles& files) {
  for (OpenFile& file : files.slots)
    if (file.in_use) return &file;
  return nullptr;
}

int WriteToFile(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t room = formats::kWriteBufferSize - file.buffer.size();
    const size_t take = bytes.size() < room ? bytes.size() : room;
    file.buffer.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (file.buffer.size() == formats::kWriteBufferSize) {
      if (const int error = WriteOut(file)) return error;
    }
  }
  return 0;
}

Status CloseAllFiles(OpenFiles& files) {
  while (OpenFile* file = FirstOpenFile(files)) {
    if (const int error = CloseOpenFile(*file)) return Failure{error, FailSite::kCloseFiles};
  }
  return {};
}

int CloseOpenFile(OpenFile& file) {
  const bool writes = !file.buffer.empty();
  int error = WriteOut(file);
  const host::Fault closed = host::Files().CloseHandle(file.handle);
  // A host may report a write it deferred (network volumes, quotas) only at
  // the close: after writing, a refused close means the bytes may be lost.
  if (error == 0 && writes && closed != host::Fault::kNone)
    error = ErrorNumberFor(closed, FileOp::kWrite);
  file = OpenFile{};
  return error;
}
