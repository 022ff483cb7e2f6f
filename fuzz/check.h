#pragma once
// What every fuzz target reports when a property fails: the property's name
// and the bytes concerned, then an abort, which libFuzzer records as a crash
// with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Broken(std::string_view property, std::string_view bytes = {}) {
  (void)std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
                     property.data());
  if (!bytes.empty()) {
    (void)std::fprintf(stderr, "bytes:");
    for (unsigned char byte : bytes) (void)std::fprintf(stderr, " %02X", byte);
    (void)std::fprintf(stderr, "\n");
  }
  std::abort();
}

inline void Require(bool holds, std::string_view property, std::string_view bytes = {}) {
  if (!holds) Broken(property, bytes);
}

}  // namespace fuzz
