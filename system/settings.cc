#include "system/settings.h"

#include <charconv>

#include "system/formats.h"

namespace {

// The first entry of each name counts: later ones are left as they are.
struct Seen {
  bool last_user = false, info = false, printer = false, no_color = false, fail_status = false,
       term = false, lock_wait = false, stream_deadline = false;
};

bool First(bool& seen) {
  if (seen) return false;
  seen = true;
  return true;
}

#ifdef CALLINK_TEST_WAITS
// A wait in whole milliseconds; anything else leaves the real wait.
void TakeTestWait(std::string_view value, int& wait_ms) {
  int ms = -1;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, ms);
  if (error == std::errc() && stop == end && ms >= 0 && ms <= formats::kLongestTestWaitMs)
    wait_ms = ms;
}
#endif

void Take(std::string_view name, std::string_view value, Settings& settings, Seen& seen) {
  if (name == formats::kLastUserDirVariable && First(seen.last_user)) {
    settings.last_user_folder = value;
  } else if (name == formats::kInfoDirVariable && First(seen.info)) {
    settings.info_folder = value;
  } else if (name == formats::kPrinterVariable && First(seen.printer)) {
    settings.printer = value;
  } else if (name == formats::kNoColorVariable && First(seen.no_color)) {
    settings.monochrome = !value.empty();
  } else if (name == formats::kFailStatusVariable && First(seen.fail_status)) {
    settings.fail_status = value == formats::kFailStatusOn;
  } else if (name == formats::kTermVariable && First(seen.term)) {
    settings.dumb_terminal = value == formats::kDumbTerminal;
#ifdef CALLINK_TEST_WAITS
  } else if (name == formats::kTestLockWaitVariable && First(seen.lock_wait)) {
    TakeTestWait(value, settings.lock_wait_ms);
  } else if (name == formats::kTestStreamDeadlineVariable && First(seen.stream_deadline)) {
    TakeTestWait(value, settings.stream_deadline_ms);
#endif
  }
}

}  // namespace

Settings ReadSettings(std::span<const std::string_view> environment) {
  Settings settings;
  settings.drives = ReadDriveMap(environment);
  Seen seen;
  for (std::string_view entry : environment) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    Take(entry.substr(0, equals), entry.substr(equals + 1), settings, seen);
  }
  return settings;
}
