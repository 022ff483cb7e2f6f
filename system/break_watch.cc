#include "system/break_watch.h"

#include "system/console.h"

namespace {

bool Take(bool (*take)()) { return take != nullptr && take(); }

bool Take(bool (*take)(host::Keyboard&), host::Keyboard& keyboard) {
  return take != nullptr && take(keyboard);
}

}  // namespace

void InstallBreakWatch(BreakWatch& watch, Console& console, BreakKeys keys,
                       host::Keyboard& keyboard) {
  watch.console = &console;
  watch.keys = keys;
  watch.keyboard = &keyboard;
  console.watch = &watch;
}

void StopBreakWatch(BreakWatch& watch) { watch.console = nullptr; }

Status ActOnBreakKeys(BreakWatch& watch) {
  Console& console = *watch.console;
  if (Take(watch.keys.take_printer_toggle, *watch.keyboard))
    console.printer_echo = !console.printer_echo;
  if (Take(watch.keys.take_break)) return Break{};
  // The hold: the run stands still until a key (or an input byte)
  // arrives; the end of input releases it too.
  if (Take(watch.keys.take_hold, *watch.keyboard)) WaitForKey(console);
  return {};
}
