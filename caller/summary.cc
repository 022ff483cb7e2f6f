/*
 * Writes the caller's four fields to the run's console, each behind the edition's label, and
 * returns the first console failure at once, so nothing after it is written.
 */
#include "caller/summary.h"

#include <array>

#include "system/break_watch.h"

Status ShowCallerSummary(RunState& run, const CallerFields& fields) {
  const Edition& edition = run.edition;
  Console& console = run.console;
  // The order must match that of edition.labels, since one index picks both.
  const std::array<const std::string*, 4> values = {&fields.name, &fields.city, &fields.alias,
                                                    &fields.phone};
  const bool cleared = edition.summary == SummaryPlacement::kClearedScreen;
  if (cleared) {
    run.report.line = 1;
    if (Status clear = CheckedClearScreen(console); !clear.Ok()) return clear;
  }
  if (Status set = CheckedSetColours(console, kCallerColours.foreground, kCallerColours.background);
      !set.Ok())
    return set;
  for (int line = 0; line < 4; ++line) {
    if (cleared) {
      if (Status placed = CheckedPlaceCursor(console, line + 1, 1); !placed.Ok()) return placed;
    }
    if (Status label = CheckedWriteText(console, edition.labels[line], false); !label.Ok())
      return label;
    // Passing true ends the line. The base edition places no cursor and depends on this to reach
    // the next row.
    if (Status value = CheckedWriteText(console, *values[line], true); !value.Ok()) return value;
  }
  return {};
}
