#pragma once
// A plain file opened for reading alone, for what the sysop asks of a board
// file outside a run: never a FIFO, a socket or a device, which could keep
// a read waiting, and never a folder. Nothing is created, written or locked.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file_system.h"

struct PlainFile {
  int handle = -1;
  int64_t size = 0;  // when it was opened
};

/// What stands in the way of reading a file.
enum class PlainFileProblem {
  kNone,
  kUnreadable,  // the name cannot be looked at, opened or read: see `reason`
  kFolder,
  kNotPlain,  // a FIFO, a socket or a device
};

struct PlainFileResult {
  PlainFileProblem problem = PlainFileProblem::kNone;
  std::string reason;  // the OS's words for a refusal ("Permission denied")
};

/// Opens the plain file at `host_path` for reading, following links, and
/// notes its size.
PlainFileResult OpenPlainFile(const std::string& host_path, PlainFile* file);

/// The `count` bytes from `offset` on (fewer at the end).
PlainFileResult ReadPlainFileAt(const PlainFile& file, int64_t offset, size_t count,
                                std::string* bytes);

void ClosePlainFile(PlainFile& file);
