#include "fuzz/terminal_model.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "fuzz/check.h"

namespace fuzz {
namespace {

constexpr char kEsc = 0x1B;

struct Decoded {
  char32_t code_point;
  size_t size;
};

// The multi-byte forms of UTF-8: lead byte pattern, length, and the smallest
// code point the length may carry (anything below is an overlong form).
struct Form {
  unsigned char mask;
  unsigned char lead;
  size_t size;
  char32_t smallest;
};
constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<Decoded> DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return Decoded{lead, 1};
  const Form* form = std::find_if(std::begin(kForms), std::end(kForms),
                                  [lead](const Form& f) { return (lead & f.mask) == f.lead; });
  if (form == std::end(kForms) || bytes.size() < form->size) return std::nullopt;
  char32_t code_point = lead & static_cast<unsigned char>(~form->mask);
  for (size_t i = 1; i < form->size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = code_point << 6 | (next & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < form->smallest || code_point > 0x10FFFF || surrogate) return std::nullopt;
  return Decoded{code_point, form->size};
}

// The code point of each code page byte, as the renderer's table gives it.
const std::array<char32_t, 256>& GlyphOfByte() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> glyphs{};
    for (size_t byte = 0; byte < glyphs.size(); ++byte) {
      const std::string_view glyph = host::Cp437Glyph(static_cast<uint8_t>(byte));
      const std::optional<Decoded> decoded = DecodeUtf8(glyph);
      Require(decoded && decoded->size == glyph.size() && decoded->code_point < 0x10000,
              "a glyph is one code point of the basic plane", glyph);
      glyphs[byte] = decoded->code_point;
    }
    return glyphs;
  }();
  return table;
}

bool IsGlyph(char32_t code_point) {
  static const std::vector<bool> glyphs = [] {
    std::vector<bool> table(0x10000, false);
    for (char32_t glyph : GlyphOfByte()) table[glyph] = true;
    return table;
  }();
  return code_point < glyphs.size() && glyphs[code_point];
}

// The bytes around a broken rule, for the report.
std::string_view Around(std::string_view bytes, size_t at) {
  const size_t start = at < 16 ? 0 : at - 16;
  return bytes.substr(start, 40);
}

// Decimal numbers separated by ';', as the renderer writes them.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers;
  size_t start = 0;
  for (size_t at = 0; at <= params.size(); ++at) {
    if (at < params.size() && params[at] != ';') continue;
    const std::string_view digits = params.substr(start, at - start);
    Require(!digits.empty() && digits.size() <= 4 &&
                digits.find_first_not_of("0123456789") == std::string_view::npos,
            "sequence parameters are plain numbers", params);
    int value = 0;
    for (char digit : digits) value = value * 10 + (digit - '0');
    numbers.push_back(value);
    start = at + 1;
  }
  return numbers;
}

// ANSI colour order back to the DOS one (the mapping is its own inverse).
constexpr int kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Foreground(int code, std::string_view params) {
  if (code >= 30 && code <= 37) return kDosColour[code - 30];
  if (code >= 90 && code <= 97) return 8 + kDosColour[code - 90];
  Broken("a foreground the renderer does not send", params);
}

int Background(int code, std::string_view params) {
  if (code >= 40 && code <= 47) return kDosColour[code - 40];
  Broken("a background the renderer does not send", params);
}

}  // namespace

TerminalModel::TerminalModel(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {}

void TerminalModel::Apply(std::string_view bytes) {
  placed_ = false;
  attr_ = -1;
  size_t at = 0;
  while (at < bytes.size()) {
    at = bytes[at] == kEsc ? TakeEscape(bytes, at) : TakeGlyph(bytes, at);
  }
}

size_t TerminalModel::TakeEscape(std::string_view bytes, size_t at) {
  Require(at + 1 < bytes.size() && bytes[at + 1] == '[', "ESC only opens CSI", Around(bytes, at));
  const size_t params_start = at + 2;
  const size_t final_at = bytes.find_first_not_of("0123456789;?", params_start);
  Require(final_at != std::string_view::npos, "a CSI sequence is complete", Around(bytes, at));
  const std::string_view params = bytes.substr(params_start, final_at - params_start);
  switch (bytes[final_at]) {
    case 'm': SelectColours(params); break;
    case 'H': Place(params); break;
    case 'J':
      Require(params == "2", "only the whole screen is erased", Around(bytes, at));
      Require(attr_ == -1, "the screen is erased in the terminal's own colours", Around(bytes, at));
      std::fill(cells_.begin(), cells_.end(), Shown{U' ', -1});
      break;
    case 'h':
    case 'l':
      Require(params == "?25", "only the cursor is shown or hidden", Around(bytes, at));
      break;
    default: Broken("a sequence the renderer does not send", Around(bytes, at));
  }
  return final_at + 1;
}

// Runs for every glyph drawn: the report's bytes are only cut out when a
// rule is broken.
size_t TerminalModel::TakeGlyph(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x20 || lead == 0x7F)
    Broken("no C0 control or DEL reaches the terminal", Around(bytes, at));
  const std::optional<Decoded> decoded =
      DecodeUtf8(std::string_view(bytes.data() + at, bytes.size() - at));
  if (!decoded) Broken("valid UTF-8 outside the sequences", Around(bytes, at));
  if (decoded->code_point >= 0x80 && decoded->code_point <= 0x9F)
    Broken("no C1 control reaches the terminal", Around(bytes, at));
  if (!IsGlyph(decoded->code_point))
    Broken("every character is a code page glyph", Around(bytes, at));
  Draw(decoded->code_point);
  return at + decoded->size;
}

void TerminalModel::Place(std::string_view params) {
  const std::vector<int> numbers = Numbers(params);
  Require(numbers.size() == 2, "a placement gives row and column", params);
  Require(numbers[0] >= 1 && numbers[0] <= height_ && numbers[1] >= 1 && numbers[1] <= width_,
          "a placement lies on the screen", params);
  row_ = numbers[0];
  col_ = numbers[1];
  pending_wrap_ = false;
  placed_ = true;
}

void TerminalModel::SelectColours(std::string_view params) {
  const std::vector<int> numbers = Numbers(params);
  Require(!numbers.empty() && numbers[0] == 0, "SGR starts from a reset", params);
  if (numbers.size() == 1) {
    attr_ = -1;  // the terminal's own colours, not a DOS attribute
    return;
  }
  Require(numbers.size() == 3 || (numbers.size() == 4 && numbers[3] == 5),
          "SGR is reset, foreground, background and maybe blink", params);
  const int blink = numbers.size() == 4 ? 0x80 : 0;
  attr_ = Foreground(numbers[1], params) | Background(numbers[2], params) << 4 | blink;
}

void TerminalModel::Draw(char32_t glyph) {
  Require(placed_, "a write places the cursor before its first glyph");
  Require(attr_ >= 0, "a write selects colours before its first glyph");
  Require(!pending_wrap_, "the terminal never wraps by itself");
  cells_[(static_cast<size_t>(row_ - 1) * static_cast<size_t>(width_)) +
         static_cast<size_t>(col_ - 1)] = Shown{glyph, attr_};
  if (col_ == width_) {
    pending_wrap_ = true;
  } else {
    ++col_;
  }
}

void TerminalModel::ExpectShows(const host::ScreenImage& image) const {
  Require(image.width <= width_ && image.height <= height_, "the image fits the terminal");
  for (int row = 1; row <= height_; ++row) {
    for (int col = 1; col <= width_; ++col) {
      const Shown& shown = cells_[(static_cast<size_t>(row - 1) * static_cast<size_t>(width_)) +
                                  static_cast<size_t>(col - 1)];
      if (row > image.height || col > image.width) {
        Require(shown.glyph == U' ' && shown.attr == -1, "past the image the terminal is blank");
        continue;
      }
      const host::ScreenCell& cell =
          image.cells[(static_cast<size_t>(row - 1) * static_cast<size_t>(image.width)) +
                      static_cast<size_t>(col - 1)];
      Require(shown.glyph == GlyphOfByte()[cell.ch], "every cell shows its glyph");
      Require(shown.attr == cell.attr, "every cell shows its attribute");
    }
  }
  const int row = std::clamp(image.cursor_row, 1, image.height);
  const int col = std::clamp(image.cursor_col, 1, image.width);
  Require(row_ == row && col_ == col && !pending_wrap_, "the cursor ends where the image has it");
}

}  // namespace fuzz
