#include "caller/summary.h"

#include <array>

#include "system/run_end.h"

Status ShowCallerSummary(const Edition& edition, Console& console, const CallerFields& fields) {
  const std::array<const std::string*, 4> values = {&fields.name, &fields.city, &fields.alias,
                                                    &fields.phone};
  const bool cleared = edition.summary == SummaryPlacement::kClearedScreen;
  if (cleared) {
    SetReportLine(1);
    ClearScreen(console);
  }
  if (Status set = SetColours(console, kCallerColours.foreground, kCallerColours.background);
      !set.Ok())
    return set;
  for (int line = 0; line < 4; ++line) {
    if (cleared) {
      if (Status placed = PlaceCursor(console, line + 1, 1); !placed.Ok()) return placed;
    }
    WriteText(console, edition.labels[line], false);
    WriteText(console, *values[line], true);
  }
  return {};
}
