#pragma once
// Reading back what a program wrote to a file.

#include <fstream>
#include <sstream>
#include <string>

namespace e2e {

/// The bytes of a file; empty when it cannot be read.
inline std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace e2e
