#include "host/keyboard.h"

#include <windows.h>

#include "host/windows/console_input.h"

namespace host {

namespace {

HANDLE Stdin() { return GetStdHandle(STD_INPUT_HANDLE); }

bool IsPipe(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_PIPE; }

// What a pipe on standard input holds now; -1 when its writer is gone.
int64_t PipeHolds(HANDLE pipe) {
  DWORD available = 0;
  if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) return -1;
  return available;
}

// A pipe cannot be waited on for bytes; it is looked at this often.
constexpr DWORD kPipeLookMs = 10;

}  // namespace

// A console that can no longer be read is the end of input, as a hung-up
// terminal is.
KeyRead PollTerminalKey(Keyboard& keyboard) {
  KeyRead read;
  if (keyboard.input_gone) {
    read.end_of_input = true;
    return read;
  }
  if (!ReadConsoleEvents(keyboard) && keyboard.pending.empty()) {
    keyboard.input_gone = true;
    read.end_of_input = true;
    return read;
  }
  read.key = TakeQueuedKey(keyboard);
  return read;
}

// A pipe is read only for what it holds, so that a poll never waits.
KeyRead PollRedirectedInput() {
  KeyRead read;
  HANDLE input = Stdin();
  if (IsPipe(input)) {
    const int64_t holds = PipeHolds(input);
    if (holds == 0) return read;
    if (holds < 0) {
      read.end_of_input = true;
      return read;
    }
  }
  char byte = 0;
  DWORD got = 0;
  if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got == 0) {
    read.end_of_input = true;
    return read;
  }
  read.key.assign(1, byte);
  return read;
}

// The console's input handle is signalled while events wait; the break
// event ends the wait as a signal would. Only a pipe is looked at in turns.
void WaitForStdin(Keyboard& keyboard) {
  if (keyboard.input_gone || !keyboard.pending.empty() || keyboard.resize_noted) return;
  HANDLE input = Stdin();
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) != 0) {
    const HANDLE both[2] = {input, BreakWakeEvent()};
    WaitForMultipleObjects(2, both, FALSE, INFINITE);
    return;
  }
  if (!IsPipe(input)) return;  // a file or a device: a read never waits long
  while (PipeHolds(input) == 0) {
    if (WaitForSingleObject(BreakWakeEvent(), kPipeLookMs) == WAIT_OBJECT_0) return;
  }
}

void DiscardInput(Keyboard& keyboard) { DropQueuedKeys(keyboard); }

}  // namespace host
