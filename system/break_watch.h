#pragma once
// The German edition's break watch: the stand-ins for Ctrl+Break,
// Ctrl+NumLock and Ctrl+PrtSc, acted on between the steps of a run.

#include <optional>
#include <string_view>

#include "system/console.h"
#include "system/result.h"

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

/// The check before each of the run's console steps: none on a console
/// without a watch (the base run), so it costs a test there.
inline Status ConsoleBreakCheck(const Console& console) {
  return console.break_watched ? BreakCheck() : Status();
}

/// The console's operations as the run does them: a break check first (a
/// break gives back BreakFailure() and the operation is not done).
inline Status CheckedSetColours(Console& console, std::optional<int> foreground,
                                std::optional<int> background) {
  if (Status broke = ConsoleBreakCheck(console); !broke.Ok()) return broke;
  return SetColours(console, foreground, background);
}

inline Status CheckedClearScreen(Console& console) {
  if (Status broke = ConsoleBreakCheck(console); !broke.Ok()) return broke;
  ClearScreen(console);
  return {};
}

inline Status CheckedPlaceCursor(Console& console, std::optional<int> row, std::optional<int> col) {
  if (Status broke = ConsoleBreakCheck(console); !broke.Ok()) return broke;
  return PlaceCursor(console, row, col);
}

inline Status CheckedWriteText(Console& console, std::string_view text, bool line_end) {
  if (Status broke = ConsoleBreakCheck(console); !broke.Ok()) return broke;
  WriteText(console, text, line_end);
  return {};
}

/// Stops the watch (the console keeps checking, and finds nothing).
void StopBreakWatch();
