/*
 * Picks the programs' folder once per process, builds both paths on it, and lets the test waits
 * count only when that folder is the test build's own.
 */
#include "tests/programs.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace e2e {
namespace {

#ifdef CALLINK_TEST_WAITS
constexpr bool kTestBuildTakesTestWaits = true;
#else
constexpr bool kTestBuildTakesTestWaits = false;
#endif

// The test build's folder unless CALLINK_E2E_PROGRAMS names another.
const std::string& ProgramsFolder() {
  static const std::string folder = [] {
    const char* chosen = std::getenv("CALLINK_E2E_PROGRAMS");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : CALLINK_PROGRAMS_DIR);
  }();
  return folder;
}

// Compares the folders on disk, so another spelling of the path or a symlink still counts as the
// same; an error, such as a missing folder, yields false instead of an exception.
bool AreTheTestBuilds() {
  std::error_code error;
  return std::filesystem::equivalent(ProgramsFolder(), CALLINK_PROGRAMS_DIR, error);
}

}  // namespace

const char* CallinkPath() {
  static const std::string path = ProgramsFolder() + "/callink";
  return path.c_str();
}

const char* CallinkdPath() {
  static const std::string path = ProgramsFolder() + "/callinkd";
  return path.c_str();
}

bool TakesTestWaits() { return kTestBuildTakesTestWaits && AreTheTestBuilds(); }

}  // namespace e2e
