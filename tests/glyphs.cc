/*
 * Converts test text between UTF-8, Unicode code points and code page 437. ToCp437 first runs its
 * input through DecodeUtf8 and then maps the code points one by one, so a malformed byte arrives
 * there as U+FFFD and leaves as '?'. EncodeUtf8 goes the other way for a single code point. No
 * state is kept between calls, and bad input shows up as a replacement character, not as an error.
 */
#include "tests/glyphs.h"

#include <array>
#include <utility>

namespace e2e {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The glyphs outside ASCII that the usage screens draw.
constexpr std::array<std::pair<char32_t, unsigned char>, 5> kFrameGlyphs = {{
    {U'\u2500', 0xC4},  // ─
    {U'\u2550', 0xCD},  // ═
    {U'\u00AB', 0xAE},  // «
    {U'\u00BB', 0xAF},  // »
    {U'\u25A0', 0xFE},  // ■
}};

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
  // 0xC0 and 0xC1 could start nothing but overlong forms of ASCII, and a lead above 0xF4 would
  // pass 0x10FFFF, so both ranges fall through to 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    int length = SequenceLength(lead);
    if (length == 0 || i + length > text.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // The shift leaves the lead's payload bits: for E2 94 80 the mask is 0x7F >> 3 = 0x0F, giving
    // 2, and the two following bytes bring it to 0x2500.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    bool well_formed = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      well_formed = well_formed && (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    out.push_back(well_formed ? code_point : kReplacement);
    // After a bad sequence just the lead is skipped, so a valid character starting inside it is
    // still decoded.
    i += well_formed ? length : 1;
  }
  return out;
}

std::string EncodeUtf8(char32_t code_point) {
  if (code_point >= 0x110000) code_point = kReplacement;
  std::string out;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

std::string ToCp437(std::string_view utf8) {
  std::string out;
  for (char32_t code_point : DecodeUtf8(utf8)) {
    if (code_point < 0x80) {
      out += static_cast<char>(code_point);
      continue;
    }
    char byte = '?';
    for (const auto& [glyph, cp437] : kFrameGlyphs) {
      if (glyph == code_point) byte = static_cast<char>(cp437);
    }
    out += byte;
  }
  return out;
}

}  // namespace e2e
