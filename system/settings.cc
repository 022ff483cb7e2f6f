#include "system/settings.h"

#include "host/process.h"
#include "system/formats.h"

Settings ReadSettings(std::span<const std::string_view> environment) {
  auto value = [environment](std::string_view name) {
    return host::EnvironmentValue(environment, name);
  };
  Settings settings;
  settings.last_user_folder = value(formats::kLastUserDirVariable);
  settings.info_folder = value(formats::kInfoDirVariable);
  settings.drives = ReadDriveMap(environment);
  settings.printer = value(formats::kPrinterVariable);
  settings.monochrome = !value(formats::kNoColorVariable).empty();
  settings.fail_status = value(formats::kFailStatusVariable) == formats::kFailStatusOn;
  return settings;
}
