#include "host/process.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace host {
namespace {

// A folder named with a letter beyond ASCII reaches the program as the DOS
// program got it: in code page 437, whatever the ANSI code page is.
TEST(WindowsEnvironment, ValuesAreCodePage437) {
  ASSERT_NE(SetEnvironmentVariableW(L"CALLINK_CP437_TEST", L"C:\\M\u00fcLLER\u00df"), 0);
  int found = 0;
  for (std::string_view entry : EnvironmentEntries()) {
    EXPECT_NE(entry.front(), '=') << entry;
    if (entry.starts_with("CALLINK_CP437_TEST=")) {
      EXPECT_EQ(entry, "CALLINK_CP437_TEST=C:\\M\x81LLER\xE1");
      ++found;
    }
  }
  EXPECT_EQ(found, 1);
  SetEnvironmentVariableW(L"CALLINK_CP437_TEST", nullptr);
}

// The lines a run shows write host paths as a sysop types them.
TEST(WindowsHostPaths, AreShownWithBackslashes) {
  EXPECT_EQ(HostPathText("C:/bbs/max/LASTUS01.BBS"), "C:\\bbs\\max\\LASTUS01.BBS");
  EXPECT_EQ(HostPathText("C:\\bbs/max"), "C:\\bbs\\max");
}

}  // namespace
}  // namespace host
