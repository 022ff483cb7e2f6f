#include "host/process.h"

#include <string.h>
#include <unistd.h>

#include "host/terminal.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): glibc only with _GNU_SOURCE

namespace host {

// glibc's strerror goes through the message catalogues, which a static
// program then carries (and relocates at every start) for this one rare
// line; strerrordesc_np gives the same English words without them.
std::string OsErrorText(int os_error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  const char* text = strerrordesc_np(os_error);
  return text != nullptr ? text : "Unknown error " + std::to_string(os_error);
#else
  return strerror(os_error);
#endif
}

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail.push_back(' ');
    tail += argv[i];
    if (tail.size() >= kCommandTailMax) break;
  }
  if (tail.size() > kCommandTailMax) tail.resize(kCommandTailMax);
  return tail;
}

std::vector<std::string_view> EnvironmentEntries() {
  size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  std::vector<std::string_view> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) entries.emplace_back(environ[i]);
  return entries;
}

std::string EnvironmentValue(std::span<const std::string_view> entries, std::string_view name) {
  for (std::string_view entry : entries) {
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
  }
  return {};
}

uint16_t CodeSegment() {
  const auto address = reinterpret_cast<uintptr_t>(&CodeSegment);
  return static_cast<uint16_t>((address >> 4) & 0xFFFF);
}

void ExitProcess(int status) {
  // Every way out gives the terminal's modes back; this does nothing when the
  // console has already done so.
  RestoreTerminal({});
  ::_exit(status);
}

}  // namespace host
