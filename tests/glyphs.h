#pragma once
// Text helpers for writing expectations: screen cells hold Unicode code
// points, the programs' own bytes are code page 437.

#include <string>
#include <string_view>

namespace e2e {

/// The code points of a UTF-8 text; a malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

/// The UTF-8 form of one code point.
std::string EncodeUtf8(char32_t code_point);

/// The code page 437 bytes of a UTF-8 text made of ASCII and the few frame
/// glyphs the screens use (─ ═ « » ■). Any other character becomes '?', so
/// an expectation that needs more glyphs fails loudly.
std::string ToCp437(std::string_view utf8);

}  // namespace e2e
