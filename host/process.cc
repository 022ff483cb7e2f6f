#include "host/process.h"

namespace host {

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail.push_back(' ');
    tail += argv[i];
    if (tail.size() >= kCommandTailMax) break;
  }
  if (tail.size() > kCommandTailMax) tail.resize(kCommandTailMax);
  return tail;
}

uint16_t CodeSegment() {
  const auto address = reinterpret_cast<uintptr_t>(&CodeSegment);
  return static_cast<uint16_t>((address >> 4) & 0xFFFF);
}

}  // namespace host
