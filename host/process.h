#pragma once
// The process: command tail, environment, code address, exit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// The command tail holds at most this many bytes after the program name.
inline constexpr size_t kCommandTailMax = 126;

/// The command tail a DOS program would get: one space, then the arguments
/// joined by single spaces, cut to 126 bytes. Empty with no arguments.
std::string CommandTail(int argc, const char* const* argv);

/// The environment entries ("NAME=value") in their stored order.
std::vector<std::string_view> EnvironmentEntries();

/// Low 16 bits of where the program's code lies in this run.
uint16_t CodeSegment();

/// The OS's words for an errno value (strerror).
std::string OsErrorText(int os_error);

/// A host path as the lines a run shows write it: as it is on POSIX, with
/// backslashes on Windows. Only for showing; the path used stays as it is.
std::string HostPathText(std::string_view path);

[[noreturn]] void ExitProcess(int status);

}  // namespace host
