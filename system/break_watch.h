#pragma once
// The German edition's break watch: the stand-ins for Ctrl+Break,
// Ctrl+NumLock and Ctrl+PrtSc, acted on between the steps of a run and in
// its waits.

#include <optional>
#include <string_view>

#include "host/keyboard.h"
#include "system/console.h"
#include "system/result.h"

/// Where the watched keys come from; set from signal handlers by the host
/// layer, or read from the run's keyboard where the console hands them over
/// as input. Each returns whether its key was pressed since the last call.
struct BreakKeys {
  bool (*take_break)();
  bool (*take_hold)(host::Keyboard& keyboard);
  bool (*take_printer_toggle)(host::Keyboard& keyboard);
};

/// One run's watch. Without a console (the base run, or once the run is on
/// its way out) it watches nothing.
struct BreakWatch {
  Console* console = nullptr;
  BreakKeys keys = {nullptr, nullptr, nullptr};
  host::Keyboard* keyboard = nullptr;  // the run's, which the keys may be read into
  // The run's console in either edition, drawn before each wait so that
  // the terminal shows what the run has drawn while it stands still.
  Console* screen = nullptr;
};

/// Shows what the run has drawn, before it waits (for a lock, a stream):
/// nothing without a console, or with standard output redirected.
inline void DrawBeforeWait(BreakWatch& watch) {
  if (watch.screen != nullptr) DrawConsole(*watch.screen);
}

/// Starts watching `keys` for the run on `console`, whose keys `keyboard`
/// reads. Only the German run does.
void InstallBreakWatch(BreakWatch& watch, Console& console, BreakKeys keys,
                       host::Keyboard& keyboard);

/// Stops the watch: nothing may hold or break a run on its way out.
void StopBreakWatch(BreakWatch& watch);

/// Acts on a noted break, hold or printer toggle; BreakCheck's work once a
/// watch is installed.
Status ActOnBreakKeys(BreakWatch& watch);

/// Acts on a noted break (gives back a Break for the run to end with), hold
/// (waits for a key) or printer toggle. Called between the steps of the run
/// and in its waits; costs a test where nothing is watched.
inline Status BreakCheck(BreakWatch& watch) {
  return watch.console != nullptr ? ActOnBreakKeys(watch) : Status();
}

/// The check before each of the run's console steps: none on a console
/// without a watch (the base run).
inline Status ConsoleBreakCheck(const Console& console) {
  return console.watch != nullptr ? BreakCheck(*console.watch) : Status();
}

/// The console's operations as the run does them: a break check first (a
/// break gives back a Break and the operation is not done).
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
