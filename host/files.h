#pragma once
// The POSIX file operations behind the programs' file seam: drive letters
// mapped to host directories, case-insensitive name lookup, and file
// operations whose refusals come back as one of a few kinds. Only host/
// calls these directly; everything above goes through host::Files().

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace host {

/// The fault for an errno value; `on_directory` tells an ENOENT on a
/// directory of the path from one on the file itself.
Fault FaultKind(int error, bool on_directory);

/// FaultKind, noted as the latest refusal (LastRefusal) with its errno: what
/// the operations here return on a refusal.
Fault FaultFromErrno(int error, bool on_directory);

/// The drive letter whose mapped directory holds the working directory.
char CurrentDrive(std::span<const std::string_view> environment);

/// The current directory of a drive as DOS reports it: upper case, '\'
/// separators, no leading or trailing '\' (empty for the root). False when
/// the drive is not mapped.
bool CurrentDirectory(std::span<const std::string_view> environment, char drive,
                      std::string* directory);

/// Finds the host file for a resolved DOS path ("C:\MAX\LASTUS01.BBS") or a
/// device name ("LPT1:..."). Each component matches the entry of the same
/// name, or else the first entry in byte order equal ignoring ASCII case; a
/// missing last component gives the path to create it under, as spelled.
/// A link met below the drive's folder is followed only when the run's own
/// user or root owns it; any other is kForeignLink.
Located LocateDosPath(std::span<const std::string_view> environment, std::string_view dos_path);

/// Opens a file; only a DOS device is opened in blocking mode, so that a
/// FIFO with no peer (even one that took a plain file's place meanwhile)
/// never holds the run. Without `follow_link`, a link at the file's name
/// (one put there after the lookup) is kForeignLink.
Opened OpenHostFile(const std::string& host_path, Access access, FileKind kind = FileKind::kPlain,
                    bool follow_link = false);

/// Creates an empty file (never truncating one that appeared meanwhile).
Fault CreateHostFile(const std::string& host_path);

/// Write lock over the whole file, held until the handle is closed: an
/// open-file-description lock, or a process lock where those are missing.
Fault LockWholeFile(int handle);

/// One read(2) of at most `count` bytes at the current position; kNotReady
/// when a stream has nothing to give yet.
Fault ReadSome(int handle, size_t count, std::string* bytes);

/// Waits up to `timeout_ms` for a stream to have bytes (or its end); false
/// when the time ran out.
bool WaitReadable(int handle, int timeout_ms);

/// What the file open on `handle` is (device and inode) and how long.
Fault StatusOf(int handle, FileStatus* status);

Fault ReadAt(int handle, int64_t offset, size_t count, std::string* bytes);
/// Writes every byte at `offset`; a short write is kShortWrite.
Fault WriteAt(int handle, int64_t offset, std::string_view bytes);
Fault Truncate(int handle, int64_t size);
Fault CloseHandle(int handle);

}  // namespace host
