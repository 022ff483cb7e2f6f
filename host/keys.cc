/*
 * Turns raw terminal bytes into one DOS key per call, without keeping state between calls. Control
 * enters at DecodeKey, which handles plain bytes itself and picks a branch from the byte after
 * ESC: CSI, SS3 or Alt with a character. The two sequence branches share one path: split the
 * bytes, parse the numbers, find the named key, reduce the modifier, look up the scan code. The
 * caller removes the used bytes and calls again, and on an incomplete result keeps its bytes until
 * more arrive or it can pass `final`.
 */
#include "host/keys.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "host/dos_names.h"

namespace host {
namespace {

constexpr char kEsc = 0x1B;

using Mod = KeyModifier;
using Named = NamedKey;

DecodedKey Key(std::string key, size_t used) {
  DecodedKey out;
  out.status = DecodedKey::Status::kKey;
  out.key = std::move(key);
  out.used = used;
  return out;
}

// Codes run up to 140, beyond a signed char, so the second byte must be read back as unsigned: 133
// is stored as 0x85. The braces build a two-byte string, where a literal starting with 0 would
// convert to an empty one.
DecodedKey Scan(int code, size_t used) {
  return Key(std::string{'\0', static_cast<char>(code)}, used);
}

// `key` stays empty, and `used` is at least 2 on each path here, so a caller that removes the used
// bytes moves forward.
DecodedKey Dropped(size_t used) {
  DecodedKey out;
  out.status = DecodedKey::Status::kDropped;
  out.used = used;
  return out;
}

// `used` stays 0: nothing is consumed, and the same bytes must be offered again with more behind
// them.
DecodedKey Incomplete() {
  DecodedKey out;
  out.status = DecodedKey::Status::kIncomplete;
  return out;
}

// Takes the ESC alone, so whatever follows it is decoded afresh by the next call.
DecodedKey EscapeKey() { return Key(std::string(1, kEsc), 1); }

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8. When
// several are held the PC reports one of them: Alt, then Ctrl, then Shift.
// False for a value no terminal sends.
bool ModFromParam(int param, Mod* mod) {
  if (param < 1) return false;
  // Parameter 6 gives bits 5, Ctrl and Shift, which reports Ctrl. Bits above Meta are ignored, so
  // 17 counts as no modifier.
  const int bits = param - 1;
  // Meta is folded into Alt: parameter 9 gives bits 8 and reports Alt.
  if ((bits & (2 | 8)) != 0) {
    *mod = Mod::kAlt;
  } else if ((bits & 4) != 0) {
    *mod = Mod::kCtrl;
  } else if ((bits & 1) != 0) {
    *mod = Mod::kShift;
  } else {
    *mod = Mod::kNone;
  }
  return true;
}

}  // namespace

// The tables are indexed by the enum values, so the order of KeyModifier (none, Shift, Ctrl, Alt)
// and of NamedKey must not change without them.
int PcScanCode(NamedKey key, KeyModifier mod) {
  const int index = static_cast<int>(mod);
  if (key <= Named::kF10) {
    static constexpr int kBase[4] = {59, 84, 94, 104};
    // F1 to F10 have consecutive codes within each modifier: Ctrl+F5 is 94 + 4 = 98.
    return kBase[index] + static_cast<int>(key) - static_cast<int>(Named::kF1);
  }
  if (key == Named::kF11) {
    static constexpr int kF11[4] = {133, 135, 137, 139};
    return kF11[index];
  }
  if (key == Named::kF12) {
    static constexpr int kF12[4] = {134, 136, 138, 140};
    return kF12[index];
  }
  struct EditKey {
    int plain;
    int ctrl;  // 0: not reported
  };
  // One row per key from kUp to kDel, in NamedKey order.
  static constexpr EditKey kEdit[] = {
      {72, 0},    // Up
      {80, 0},    // Down
      {75, 115},  // Left
      {77, 116},  // Right
      {71, 119},  // Home
      {79, 117},  // End
      {73, 132},  // PgUp
      {81, 118},  // PgDn
      {82, 0},    // Ins
      {83, 0},    // Del
  };
  // Only keys after F12 get this far, so the index starts at kUp: kLeft is two past it and takes
  // the row {75, 115}.
  const EditKey& edit = kEdit[static_cast<int>(key) - static_cast<int>(Named::kUp)];
  switch (mod) {
    case Mod::kNone:
    case Mod::kShift: return edit.plain;
    case Mod::kCtrl: return edit.ctrl;
    case Mod::kAlt: return 0;
  }
  // Not reached for the four named modifiers, but the function must still return a value.
  return 0;
}

namespace {

// An impossible modifier and an unreported combination end alike: the sequence is consumed without
// giving a key.
DecodedKey DecodeNamed(Named key, int mod_param, size_t used) {
  Mod mod = Mod::kNone;
  if (!ModFromParam(mod_param, &mod)) return Dropped(used);
  const int code = PcScanCode(key, mod);
  return code == 0 ? Dropped(used) : Scan(code, used);
}

// The key of a final byte shared by the CSI and SS3 forms.
bool LetterKey(char final_byte, Named* key) {
  // On false `*key` is not written, so callers must test the result before using it.
  switch (final_byte) {
    case 'A': *key = Named::kUp; return true;
    case 'B': *key = Named::kDown; return true;
    case 'C': *key = Named::kRight; return true;
    case 'D': *key = Named::kLeft; return true;
    case 'H': *key = Named::kHome; return true;
    case 'F': *key = Named::kEnd; return true;
    case 'P': *key = Named::kF1; return true;
    case 'Q': *key = Named::kF2; return true;
    case 'R': *key = Named::kF3; return true;
    case 'S': *key = Named::kF4; return true;
    default: return false;
  }
}

// The key of a "CSI n ~" number.
bool TildeKey(int number, Named* key) {
  // The numbering has gaps at 16 and 22, so F1 to F5 and F6 to F10 are computed as two separate
  // runs: 14 is F1 + 3, which is F4, and 17 is F6.
  switch (number) {
    case 1: *key = Named::kHome; return true;
    case 2: *key = Named::kIns; return true;
    case 3: *key = Named::kDel; return true;
    case 4: *key = Named::kEnd; return true;
    case 5: *key = Named::kPgUp; return true;
    case 6: *key = Named::kPgDn; return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: *key = static_cast<Named>(static_cast<int>(Named::kF1) + number - 11); return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: *key = static_cast<Named>(static_cast<int>(Named::kF6) + number - 17); return true;
    case 23: *key = Named::kF11; return true;
    case 24: *key = Named::kF12; return true;
    default: return false;
  }
}

// One control sequence after its introducer: parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E.
struct Sequence {
  enum class Shape { kComplete, kIncomplete, kMalformed } shape;
  // Both views point into the bytes given to ParseSequence and hold only while those live.
  std::string_view params;
  std::string_view intermediates;
  char final_byte = 0;
  size_t end = 0;  // index after the final byte, or of the byte that broke it
};

bool InRange(char c, int low, int high) {
  const int value = static_cast<unsigned char>(c);
  return value >= low && value <= high;
}

// Takes the longest run of each class in turn. For ESC [ 1 ; 5 A with start 2, params is "1;5",
// the final byte is 'A' and end is 6.
Sequence ParseSequence(std::string_view bytes, size_t start) {
  Sequence seq{};
  size_t i = start;
  while (i < bytes.size() && InRange(bytes[i], 0x30, 0x3F)) ++i;
  seq.params = bytes.substr(start, i - start);
  const size_t inter_start = i;
  while (i < bytes.size() && InRange(bytes[i], 0x20, 0x2F)) ++i;
  seq.intermediates = bytes.substr(inter_start, i - inter_start);
  // Here `end` stays 0, so callers must check for this shape before using it.
  if (i == bytes.size()) {
    seq.shape = Sequence::Shape::kIncomplete;
  } else if (InRange(bytes[i], 0x40, 0x7E)) {
    seq.shape = Sequence::Shape::kComplete;
    seq.final_byte = bytes[i];
    seq.end = i + 1;
  } else {
    seq.shape = Sequence::Shape::kMalformed;
    // The byte that broke the sequence is left out of the count, so it is decoded as a key of its
    // own.
    seq.end = i;
  }
  return seq;
}

// Numbers separated by ';'; an empty one is -1 (the default). False when the
// parameters hold anything else (private markers, sub-parameters).
bool ParseNumbers(std::string_view params, std::vector<int>* numbers) {
  numbers->clear();
  // No parameters gives an empty list, unlike ";", which gives two defaults.
  if (params.empty()) return true;
  int value = -1;
  for (char c : params) {
    if (c == ';') {
      numbers->push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // Keeps the value within int however many digits come: before each step it is at most 9999,
      // so the product cannot pass 99999.
      if (value > 9999) return false;
    } else {
      return false;
    }
  }
  // The last number has no ';' after it; "1;" therefore ends with -1.
  numbers->push_back(value);
  return true;
}

// The modifier of the letter forms: none, "m" (the old SS3 form), or "1;m".
bool LetterModifier(const std::vector<int>& numbers, bool allow_lone_modifier, int* mod_param) {
  // Missing and blank modifiers become 1, which means none held. Where a leading count is
  // expected, only blank, 0 or 1 passes, so ESC [ 2 A is refused.
  switch (numbers.size()) {
    case 0: *mod_param = 1; return true;
    case 1:
      if (allow_lone_modifier) {
        *mod_param = numbers[0] < 0 ? 1 : numbers[0];
        return true;
      }
      if (numbers[0] > 1) return false;
      *mod_param = 1;
      return true;
    case 2:
      if (numbers[0] > 1) return false;
      *mod_param = numbers[1] < 0 ? 1 : numbers[1];
      return true;
    default: return false;
  }
}

}  // namespace

int AltScanCode(char c) {
  c = ToUpperAscii(c);
  static constexpr std::string_view kRows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kRowStart[3] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    // Codes rise by one along a row, so the position is the offset: 'D' is at 2 in the second row,
    // 30 + 2 = 32.
    const size_t at = kRows[row].find(c);
    if (at != std::string_view::npos) return kRowStart[row] + static_cast<int>(at);
  }
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  // '0' follows '9' on the keyboard though its character value comes before '1', so it needs its
  // own test.
  if (c == '0') return 129;
  return 0;
}

namespace {

// The Linux console's F1 to F5: ESC [ [ A to E.
DecodedKey DecodeLinuxFunctionKey(std::string_view bytes, bool final) {
  // The caller has already seen the second '[', so at least three bytes are present.
  if (bytes.size() == 3) return final ? EscapeKey() : Incomplete();
  const char c = bytes[3];
  if (c >= 'A' && c <= 'E') {
    // Works because kF1 is 0: 'C' gives 2, which is F3.
    return Scan(PcScanCode(static_cast<Named>(c - 'A'), Mod::kNone), 4);
  }
  // An unknown letter belongs to the sequence and goes with it; a byte such as a carriage return
  // stays for the next call.
  return InRange(c, 0x40, 0x7E) ? Dropped(4) : Dropped(3);
}

DecodedKey DecodeCsi(std::string_view bytes, bool final) {
  // Must come before the general parse, which would take the second '[' as a final byte and leave
  // the letter behind as typed text.
  if (bytes.size() >= 3 && bytes[2] == '[') return DecodeLinuxFunctionKey(bytes, final);

  const Sequence seq = ParseSequence(bytes, 2);
  if (seq.shape == Sequence::Shape::kIncomplete) {
    return final ? EscapeKey() : Incomplete();
  }
  if (seq.shape == Sequence::Shape::kMalformed) return Dropped(seq.end);

  std::vector<int> numbers;
  // The whole sequence is swallowed, so that its digits and letters do not show up as typed
  // characters.
  if (!seq.intermediates.empty() || !ParseNumbers(seq.params, &numbers)) {
    return Dropped(seq.end);
  }

  if (seq.final_byte == '~') {
    Named key;
    if (numbers.empty() || numbers.size() > 2 || !TildeKey(numbers[0], &key)) {
      return Dropped(seq.end);
    }
    // A modifier given as 0 is passed on and makes DecodeNamed drop the key.
    const int mod_param = numbers.size() == 2 && numbers[1] >= 0 ? numbers[1] : 1;
    return DecodeNamed(key, mod_param, seq.end);
  }
  // Shift+Tab: the sequence itself implies Shift, so a form with parameters is not accepted.
  if (seq.final_byte == 'Z') {
    return numbers.empty() ? Scan(15, seq.end) : Dropped(seq.end);
  }
  Named key;
  int mod_param = 1;
  if (!LetterKey(seq.final_byte, &key) ||
      !LetterModifier(numbers, /*allow_lone_modifier=*/false, &mod_param)) {
    return Dropped(seq.end);
  }
  return DecodeNamed(key, mod_param, seq.end);
}

// Falls back to Alt+O (code 16 + 8 = 24), which uses two bytes, where DecodeCsi falls back to
// Escape, which uses one. After a final ESC O 1 ; the '1' and ';' are still to be decoded.
DecodedKey DecodeSs3(std::string_view bytes, bool final) {
  // ESC O on its own, or before a byte that cannot go on a sequence, is
  // Alt+O.
  DecodedKey alt_o = Scan(AltScanCode('O'), 2);
  if (bytes.size() == 2) return final ? alt_o : Incomplete();
  // Outside this range no parameter, intermediate or final byte exists, so Alt+O is certain
  // without waiting.
  if (!InRange(bytes[2], 0x20, 0x7E)) return alt_o;

  const Sequence seq = ParseSequence(bytes, 2);
  if (seq.shape == Sequence::Shape::kIncomplete) {
    return final ? alt_o : Incomplete();
  }
  if (seq.shape == Sequence::Shape::kMalformed) return Dropped(seq.end);

  std::vector<int> numbers;
  Named key;
  int mod_param = 1;
  if (!seq.intermediates.empty() || !ParseNumbers(seq.params, &numbers) ||
      !LetterKey(seq.final_byte, &key) ||
      !LetterModifier(numbers, /*allow_lone_modifier=*/true, &mod_param)) {
    return Dropped(seq.end);
  }
  return DecodeNamed(key, mod_param, seq.end);
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool final) {
  if (bytes.empty()) return DecodedKey{};

  const char first = bytes[0];
  if (first != kEsc) {
    if (first == 0x7F) return Key("\x08", 1);                // Backspace
    // A lone 0 would look like the first half of a scan code pair, so the key is sent as the pair
    // 0, 3.
    if (first == 0) return Key(std::string{'\0', '\3'}, 1);  // Ctrl+Space
    return Key(std::string(1, first), 1);
  }

  if (bytes.size() == 1) return final ? EscapeKey() : Incomplete();

  const char second = bytes[1];
  // '[' and 'O' have to be tested before AltScanCode: 'O' has an Alt code and would be reported at
  // once, cutting an SS3 sequence in two.
  if (second == '[') return DecodeCsi(bytes, final);
  if (second == 'O') return DecodeSs3(bytes, final);
  // Alt+Backspace, whether the terminal's Backspace sends DEL or ^H.
  if (second == 0x7F || second == 0x08) return Dropped(2);
  if (const int code = AltScanCode(second); code != 0) return Scan(code, 2);
  // ESC ESC [ A thus gives Escape now and the Up key on the next call.
  return EscapeKey();
}

}  // namespace host
