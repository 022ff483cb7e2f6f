#include "run/usage_screen.h"

#include "system/break_watch.h"

Status ShowUsageScreen(RunState& run) {
  Console& console = run.console;
  run.report.line = 1;
  const UsageRow* previous = nullptr;
  for (const UsageRow& row : run.edition.usage) {
    const bool new_colours = previous == nullptr || previous->foreground != row.foreground ||
                             previous->background != row.background;
    if (new_colours) {
      if (Status set = CheckedSetColours(console, row.foreground, row.background); !set.Ok())
        return set;
    }
    if (Status written = CheckedWriteText(console, row.text, true); !written.Ok()) return written;
    previous = &row;
  }
  if (Status set = CheckedSetColours(console, kPlainColours.foreground, kPlainColours.background);
      !set.Ok())
    return set;
  if (Status broke = BreakCheck(run.watch); !broke.Ok()) return broke;
  // Any key the poll reports ends the wait; nothing else is tested. A break
  // noted during the wait is never looked at; the end of input ends it too.
  WaitForKey(console);
  return {};
}
