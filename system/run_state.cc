#include "system/run_state.h"

void NoteOnStderr(RunReport& report, std::string_view line, bool warns) {
  report.stderr_lines += line;
  if (warns) report.warned = true;
}
