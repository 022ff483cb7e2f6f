#include "host/process.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace host {
namespace {

// A folder named with a letter beyond ASCII reaches the program as the DOS
// program got it: in code page 437, whatever the ANSI code page is.
TEST(WindowsEnvironment, ValuesAreCodePage437) {
  ASSERT_NE(SetEnvironmentVariableW(L"CALLINK_CP437_TEST", L"C:\\M\u00fcLLER\u00df"), 0);
  EXPECT_EQ(EnvironmentValue(EnvironmentEntries(), "CALLINK_CP437_TEST"), "C:\\M\x81LLER\xE1");
  SetEnvironmentVariableW(L"CALLINK_CP437_TEST", nullptr);
  for (std::string_view entry : EnvironmentEntries()) EXPECT_NE(entry.front(), '=') << entry;
}

}  // namespace
}  // namespace host
