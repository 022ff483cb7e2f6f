// Decodes arbitrary terminal input key by key, the way the terminal reader
// does: a key is taken when the bytes decide it, and an undecided start is
// decided when no more bytes come (the escape timeout).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "host/keys.h"

namespace {

using fuzz::Require;
using Status = host::DecodedKey::Status;

// How many prefixes of each key's bytes are decoded again.
constexpr size_t kPrefixWindow = 48;

bool Decided(const host::DecodedKey& decoded) {
  return decoded.status == Status::kKey || decoded.status == Status::kDropped;
}

bool Same(const host::DecodedKey& a, const host::DecodedKey& b) {
  return a.status == b.status && a.key == b.key && a.used == b.used;
}

void CheckDecided(const host::DecodedKey& decoded, std::string_view bytes) {
  Require(Decided(decoded), "a decision is a key or a dropped sequence", bytes);
  Require(decoded.used >= 1 && decoded.used <= bytes.size(),
          "a decision takes at least one byte and no more than there are", bytes);
  if (decoded.status == Status::kDropped) {
    Require(decoded.key.empty(), "a dropped sequence gives no key", bytes);
    return;
  }
  const std::string_view key = decoded.key;
  Require(key.size() == 1 || (key.size() == 2 && key[0] == '\0'),
          "a key is one byte, or 0 and a scan code", bytes);
}

// A byte other than ESC is a key of its own.
void CheckPlainByte(const host::DecodedKey& decoded, std::string_view bytes) {
  const char byte = bytes[0];
  const std::string_view expected = byte == 0x7F ? std::string_view("\x08", 1)
                                    : byte == 0  ? std::string_view("\0\3", 2)
                                                 : bytes.substr(0, 1);
  Require(decoded.status == Status::kKey && decoded.used == 1 && decoded.key == expected,
          "a plain byte is its own key", bytes);
}

// Bytes that arrive later never change a key already decided, so the keys
// do not depend on how the input was split into reads.
void CheckPrefixesAgree(const host::DecodedKey& whole, std::string_view bytes) {
  const size_t longest = std::min(bytes.size(), kPrefixWindow);
  for (size_t size = 1; size <= longest; ++size) {
    const host::DecodedKey part = host::DecodeKey(bytes.substr(0, size), false);
    if (part.status == Status::kIncomplete) continue;
    Require(Same(part, whole), "a key decided early stays the same", bytes.substr(0, size));
  }
}

// The key at the front of `bytes`; returns how many bytes it took.
size_t DecodeOne(std::string_view bytes) {
  const host::DecodedKey waiting = host::DecodeKey(bytes, false);
  const host::DecodedKey timed_out = host::DecodeKey(bytes, true);
  CheckDecided(timed_out, bytes);
  if (waiting.status != Status::kIncomplete) {
    Require(Same(waiting, timed_out), "the timeout only decides what is undecided", bytes);
  }
  CheckPrefixesAgree(waiting, bytes);
  if (bytes[0] != 0x1B) CheckPlainByte(timed_out, bytes);
  return timed_out.used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Require(host::DecodeKey({}, false).status == Status::kEmpty &&
              host::DecodeKey({}, true).status == Status::kEmpty,
          "no bytes, no key");
  while (!bytes.empty()) bytes.remove_prefix(DecodeOne(bytes));
  return 0;
}
