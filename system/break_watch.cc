#include "system/break_watch.h"

#include "system/console.h"

namespace {

bool Take(bool (*take)()) { return take != nullptr && take(); }

}  // namespace

void InstallBreakWatch(BreakWatch& watch, Console& console, BreakKeys keys) {
  watch = BreakWatch{&console, keys};
  console.watch = &watch;
}

void StopBreakWatch(BreakWatch& watch) { watch.console = nullptr; }

Status ActOnBreakKeys(BreakWatch& watch) {
  Console& console = *watch.console;
  if (Take(watch.keys.take_printer_toggle)) console.printer_echo = !console.printer_echo;
  if (Take(watch.keys.take_break)) return Break{};
  // The hold: the run stands still until a key (or an input byte)
  // arrives; the end of input releases it too.
  if (Take(watch.keys.take_hold)) WaitForKey(console);
  return {};
}
