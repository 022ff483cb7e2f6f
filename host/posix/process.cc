// The process on POSIX: environ, strerror, _exit.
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

std::string HostPathText(std::string_view path) { return std::string(path); }

std::vector<std::string_view> EnvironmentEntries() {
  size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  return std::vector<std::string_view>(environ, environ + count);
}

void ExitProcess(int status) {
  // Every way out gives the terminal's modes back; this does nothing when the
  // console has already done so.
  RestoreTerminal({});
  ::_exit(status);
}

}  // namespace host
