#pragma once
// A scratch folder on the host for the file tests, removed afterwards; and
// the same folder mapped as drive D, for the drive and lookup tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "system/drives.h"

namespace test_support {

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/callink_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = std::filesystem::canonical(pattern).string();
    saved_cwd_ = std::filesystem::current_path();
  }

  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    std::filesystem::remove_all(root_);
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void MakeFile(const std::string& relative, const std::string& bytes = "") {
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
  std::filesystem::path saved_cwd_;
};

// The scratch folder mapped as drive D; drives_ is the map the mappings
// make, as a run reads it from its environment.
class ScratchDriveTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Map('D', root_);
  }

  void Map(char drive, const std::string& directory) {
    mappings_.push_back(std::string("CALLINK_DRIVE_") + drive + "=" + directory);
    const std::vector<std::string_view> environment(mappings_.begin(), mappings_.end());
    drives_ = ReadDriveMap(environment);
  }

  void Unmap() {
    mappings_.clear();
    drives_ = ReadDriveMap({});
  }

  std::vector<std::string> mappings_;
  DriveMap drives_;
};

// "/tmp/x/bbs" as DOS reports a current directory: "TMP\X\BBS".
inline std::string AsDosDirectory(const std::string& host_path) {
  std::string directory = host_path.substr(1);
  for (char& byte : directory) {
    if (byte == '/') byte = '\\';
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return directory;
}

}  // namespace test_support
