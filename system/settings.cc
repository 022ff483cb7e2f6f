#include "system/settings.h"

#include "system/formats.h"

namespace {

// The value of an entry "NAME=value" when its name is `name`.
bool ValueOf(std::string_view entry, std::string_view name, std::string_view* value) {
  if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=')
    return false;
  *value = entry.substr(name.size() + 1);
  return true;
}

// Takes the first entry of a name: later ones are left as they are.
struct Taken {
  bool last_user = false, info = false, printer = false, no_color = false, fail_status = false,
       term = false;
};

void Take(std::string_view entry, Settings& settings, Taken& taken) {
  std::string_view value;
  auto first = [&](std::string_view name, bool& seen) {
    if (seen || !ValueOf(entry, name, &value)) return false;
    seen = true;
    return true;
  };
  if (first(formats::kLastUserDirVariable, taken.last_user)) settings.last_user_folder = value;
  if (first(formats::kInfoDirVariable, taken.info)) settings.info_folder = value;
  if (first(formats::kPrinterVariable, taken.printer)) settings.printer = value;
  if (first(formats::kNoColorVariable, taken.no_color)) settings.monochrome = !value.empty();
  if (first(formats::kFailStatusVariable, taken.fail_status))
    settings.fail_status = value == formats::kFailStatusOn;
  if (first(formats::kTermVariable, taken.term))
    settings.dumb_terminal = value == formats::kDumbTerminal;
}

}  // namespace

Settings ReadSettings(std::span<const std::string_view> environment) {
  Settings settings;
  Taken taken;
  for (std::string_view entry : environment) Take(entry, settings, taken);
  settings.drives = ReadDriveMap(environment);
  return settings;
}
