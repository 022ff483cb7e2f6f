#pragma once
// The German edition's break watch: the stand-ins for Ctrl+Break,
// Ctrl+NumLock and Ctrl+PrtSc, acted on between the steps of a run.

#include <optional>
#include <string_view>

#include "system/result.h"

struct Console;

/// Where the watched keys come from; set from signal handlers by the host
/// layer. Each returns whether its key was pressed since the last call.
struct BreakKeys {
  bool (*take_break)();
  bool (*take_hold)();
  bool (*take_printer_toggle)();
};

/// Starts watching `keys` for the run on `console`. Only the German run
/// does.
void InstallBreakWatch(Console& console, BreakKeys keys);

/// Acts on a noted break (gives back BreakFailure() for the run to end
/// with), hold (waits for a key) or printer toggle. Called between the steps
/// of the run; does nothing without a watch or once the run is ending.
Status BreakCheck();

/// The console's operations as the run does them: a break check first (a
/// break gives back BreakFailure() and the operation is not done).
Status CheckedSetColours(Console& console, std::optional<int> foreground,
                         std::optional<int> background);
Status CheckedClearScreen(Console& console);
Status CheckedPlaceCursor(Console& console, std::optional<int> row, std::optional<int> col);
Status CheckedWriteText(Console& console, std::string_view text, bool line_end);

/// Stops the watch (the console keeps checking, and finds nothing).
void StopBreakWatch();
