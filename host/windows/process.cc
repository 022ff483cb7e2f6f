#include "host/process.h"

#include <stdlib.h>
#include <windows.h>

#include "host/terminal.h"

namespace host {

// Windows' own words for its error numbers, in the system's language, on
// one line.
std::string OsErrorText(int os_error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(os_error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(os_error);
  std::string words(text, length);
  LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  return words;
}

// The C runtime's copy, in the order Windows gave it. Entries whose name
// begins with '=' (the current folders of the drives cmd.exe keeps) are the
// shell's bookkeeping, not a DOS program's environment.
std::vector<std::string_view> EnvironmentEntries() {
  size_t count = 0;
  while (_environ != nullptr && _environ[count] != nullptr) ++count;
  std::vector<std::string_view> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (_environ[i][0] != '=') entries.emplace_back(_environ[i]);
  }
  return entries;
}

void ExitProcess(int status) {
  // Every way out gives the console's modes back; this does nothing when
  // the console has already done so.
  RestoreTerminal({});
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace host
