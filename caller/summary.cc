#include "caller/summary.h"

#include <array>

#include "system/run_end.h"

void ShowCallerSummary(const Edition& edition, Console& console, const CallerFields& fields) {
  const std::array<const std::string*, 4> values = {&fields.name, &fields.city, &fields.alias,
                                                    &fields.phone};
  const bool cleared = edition.summary == SummaryPlacement::kClearedScreen;
  if (cleared) {
    SetReportLine(1);
    ClearScreen(console);
  }
  SetColours(console, kCallerColours.foreground, kCallerColours.background);
  for (int line = 0; line < 4; ++line) {
    if (cleared) PlaceCursor(console, line + 1, 1);
    WriteText(console, edition.labels[line], false);
    WriteText(console, *values[line], true);
  }
}
