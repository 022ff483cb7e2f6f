#include "host/process.h"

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

// The block Windows keeps lives as long as the process. Entries whose name
// begins with '=' (the current folders of the drives cmd.exe keeps) are the
// shell's bookkeeping, not a DOS program's environment.
std::vector<std::string_view> EnvironmentEntries() {
  static const char* const block = GetEnvironmentStringsA();
  std::vector<std::string_view> entries;
  for (const char* entry = block; entry != nullptr && *entry != '\0';) {
    const std::string_view text(entry);
    if (text.front() != '=') entries.push_back(text);
    entry += text.size() + 1;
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
