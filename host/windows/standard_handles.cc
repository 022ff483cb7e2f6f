#include "host/standard_handles.h"

#include <windows.h>

#include "host/windows/handles.h"

namespace host {

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// 0, 1 and 2 are the standard handles; any other number is a handle.
HANDLE HandleOf(int fd) {
  switch (fd) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return FromHandleNumber(fd);
  }
}

}  // namespace

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

// The screen is drawn with the console's own calls, which a line written
// below it does not know of: diagnostic lines are written as they are.
bool StderrIsStdoutTerminal() { return false; }

// A console shows UTF-8 only when its output code page is UTF-8; a file or a
// pipe gets UTF-8, the text files' encoding of today.
bool StdoutTakesUtf8() {
  if (!IsConsole(STD_OUTPUT_HANDLE)) return true;
  return GetConsoleOutputCP() == CP_UTF8;
}

bool WriteAll(int fd, std::string_view bytes) {
  HANDLE handle = HandleOf(fd);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const auto given = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
    if (WriteFile(handle, bytes.data() + done, given, &put, nullptr) == 0 || put == 0) return false;
    done += put;
  }
  return true;
}

bool WriteStdout(std::string_view bytes) { return WriteAll(1, bytes); }

void WriteStderr(std::string_view bytes) { WriteAll(2, bytes); }

}  // namespace host
