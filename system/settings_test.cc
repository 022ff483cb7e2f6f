#include "system/settings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// A variable is found by its exact name, case and all; the first entry of
// a name counts, and an entry without '=' names nothing.
TEST(ReadSettingsTest, ExactCaseSensitiveNamesAndTheFirstEntry) {
  const std::vector<std::string_view> environment = {
      "MAXIMUS=wrong", "max=wrong",   "MA=wrong",   "MAX",       "MAX=C:\\MAX",
      "MAX=second",    "mcmail=nope", "NO_COLOR=1", "NO_COLOR=",
  };
  const Settings settings = ReadSettings(environment);
  EXPECT_EQ(settings.last_user_folder, "C:\\MAX");
  EXPECT_EQ(settings.info_folder, "");
  EXPECT_TRUE(settings.monochrome);
}

// The value is every byte after the first '=', CP437 and control bytes as
// they are.
TEST(ReadSettingsTest, ValueIsEveryByteAfterTheFirstEquals) {
  const std::vector<std::string_view> environment = {"MAX= x=y ", "MCMAIL=\x81\x1b",
                                                     "CALLINK_PRINTER==", "TERM=dumb"};
  const Settings settings = ReadSettings(environment);
  EXPECT_EQ(settings.last_user_folder, " x=y ");
  EXPECT_EQ(settings.info_folder, "\x81\x1b");
  EXPECT_EQ(settings.printer, "=");
  EXPECT_TRUE(settings.dumb_terminal);
}

TEST(ReadSettingsTest, AnEmptyEnvironmentSetsNothing) {
  const Settings settings = ReadSettings({});
  EXPECT_EQ(settings.last_user_folder, "");
  EXPECT_EQ(settings.info_folder, "");
  EXPECT_EQ(settings.printer, "");
  EXPECT_FALSE(settings.monochrome || settings.fail_status || settings.dumb_terminal);
}

}  // namespace
