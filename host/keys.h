#pragma once
// Decodes the bytes a terminal sends for keys into DOS keys: a character
// byte, or 0 followed by the PC scan code.

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

struct DecodedKey {
  enum class Status {
    kKey,         // `key` holds one DOS key; `used` bytes consumed
    kDropped,     // `used` bytes form a key the PC keyboard does not report
    kIncomplete,  // the bytes may be the start of a sequence: wait for more
    kEmpty,       // no bytes
  };
  Status status = Status::kEmpty;
  std::string key;
  size_t used = 0;
};

/// Decodes the first key in `bytes`. With `final` set (nothing more arrived
/// within the escape timeout) an incomplete sequence is decided: a lone ESC
/// is the Escape key, ESC and a letter or digit is Alt with that key.
DecodedKey DecodeKey(std::string_view bytes, bool final);

/// How long a lone ESC waits for the rest of a sequence.
inline constexpr int kEscapeTimeoutMs = 30;

}  // namespace host
