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

/// The keys a PC keyboard reports by their scan code alone.
enum class NamedKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
};

/// The one modifier the PC reports with a key; when several are held, Alt,
/// then Ctrl, then Shift.
enum class KeyModifier { kNone, kShift, kCtrl, kAlt };

/// The PC scan code of a named key with its modifier, or 0 when the
/// keyboard BIOS reports no such combination.
int PcScanCode(NamedKey key, KeyModifier modifier);

/// Alt with a letter or digit: the scan code of that key; 0 for other bytes.
int AltScanCode(char c);

/// How long a lone ESC waits for the rest of a sequence.
inline constexpr int kEscapeTimeoutMs = 30;

}  // namespace host
