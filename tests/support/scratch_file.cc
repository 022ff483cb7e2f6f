/*
 * Reserves a unique temporary file, fills it through a stream, and deletes it on destruction
 * unless creation failed.
 */
#include "tests/support/scratch_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace test_support {

ScratchFile::ScratchFile(const std::string& contents) {
  std::error_code no_temp;
  std::string name =
      (std::filesystem::temp_directory_path(no_temp) / "callink-test-XXXXXX").string();
  // mkstemp overwrites the X's in name's own buffer, so name then holds the real path.
  const int fd = mkstemp(name.data());
  if (fd < 0) return;
  close(fd);
  path_ = name;
  std::ofstream(path_, std::ios::binary) << contents;
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

}  // namespace test_support
