#include "system/break_watch.h"

#include "system/console.h"
#include "system/run_end.h"

namespace {

struct Watch {
  Console* console = nullptr;
  BreakKeys keys = {nullptr, nullptr, nullptr};
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

bool Take(bool (*take)()) { return take != nullptr && take(); }

}  // namespace

void InstallBreakWatch(Console& console, BreakKeys keys) {
  TheWatch() = Watch{&console, keys};
  console.break_watched = true;
}

void StopBreakWatch() { TheWatch() = Watch{}; }

Status BreakCheck() {
  const Watch& watch = TheWatch();
  if (watch.console == nullptr || RunEnding()) return {};
  Console& console = *watch.console;
  if (Take(watch.keys.take_printer_toggle)) console.printer_echo = !console.printer_echo;
  if (Take(watch.keys.take_break)) return BreakFailure();
  // The hold: the run stands still until a key (or an input byte)
  // arrives; the end of input releases it too.
  if (Take(watch.keys.take_hold)) WaitForKey(console);
  return {};
}
