#include "run/usage_screen.h"

#include "system/break_watch.h"
#include "system/run_end.h"

void ShowUsageScreen(const Edition& edition, Console& console) {
  SetReportLine(1);
  const UsageRow* previous = nullptr;
  for (const UsageRow& row : edition.usage) {
    const bool new_colours = previous == nullptr || previous->foreground != row.foreground ||
                             previous->background != row.background;
    if (new_colours) SetColours(console, row.foreground, row.background);
    WriteText(console, row.text, true);
    previous = &row;
  }
  SetColours(console, kPlainColours.foreground, kPlainColours.background);
  BreakCheck();
  // Any key the poll reports ends the wait; nothing else is tested. A break
  // noted during the wait is never looked at.
  WaitKey(console);
}
