#pragma once
// A file of a test's own in the temporary directory, under a name no other
// test or run can share, removed when the test is done with it.

#include <string>

namespace test_support {

class ScratchFile {
 public:
  /// Creates the file holding `contents`; path() is empty when it could not.
  explicit ScratchFile(const std::string& contents = "");
  /// Removes the file.
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Where the file lies.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace test_support
