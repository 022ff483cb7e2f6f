#include "host/process.h"

#include <windows.h>

#include <set>

#include "host/terminal.h"
#include "host/windows/files.h"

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

// The run keeps its host paths with '/' (which Windows takes as well); a
// sysop reads and writes them with '\'.
std::string HostPathText(std::string_view path) {
  std::string text(path);
  for (char& byte : text) {
    if (byte == '/') byte = '\\';
  }
  return text;
}

// Windows keeps the environment in UTF-16; it is read as the DOS program
// got it, in code page 437 (the C runtime's copy is in the ANSI code page,
// where a folder's "\x81" would be another letter). Entries whose name
// begins with '=' (the current folders of the drives cmd.exe keeps) are the
// shell's bookkeeping, not a DOS program's environment. The texts are kept
// for the process, each once, so that what earlier calls gave stays valid.
std::vector<std::string_view> EnvironmentEntries() {
  static std::set<std::string, std::less<>> kept;
  std::vector<std::string_view> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';) {
    const std::wstring_view text(entry);
    if (text.front() != L'=') entries.emplace_back(*kept.insert(NarrowPath(text)).first);
    entry += text.size() + 1;
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
  return entries;
}

void ExitProcess(int status) {
  // Every way out gives the console's modes back; this does nothing when
  // the console has already done so.
  RestoreTerminal({});
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace host
