#pragma once
// A strict model of the terminal the renderer writes to. It takes nothing
// but the renderer's own sequences (SGR, absolute placement, erasing the
// whole screen, cursor shown or hidden) and glyphs of the code page table, and it refuses any byte
// stream that would make a real terminal wrap, scroll, or draw with a colour or position the stream
// has not set itself.

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/screen.h"

namespace fuzz {

class TerminalModel {
 public:
  TerminalModel(int width, int height);

  /// Takes one write of the renderer. Each write must place the cursor and
  /// select its colours before its first glyph. Aborts on a broken rule.
  void Apply(std::string_view bytes);

  /// Aborts unless every cell of the image shows its glyph in its attribute,
  /// the terminal past the image is blank, and the cursor stands where the
  /// image has it.
  void ExpectShows(const host::ScreenImage& image) const;

 private:
  struct Shown {
    char32_t glyph = 0;  // 0: nothing drawn yet
    int attr = -1;
  };

  size_t TakeEscape(std::string_view bytes, size_t at);
  size_t TakeGlyph(std::string_view bytes, size_t at);
  void Place(std::string_view params);
  void SelectColours(std::string_view params);
  void Draw(char32_t glyph);

  int width_;
  int height_;
  std::vector<Shown> cells_;
  int row_ = 1;
  int col_ = 1;
  bool pending_wrap_ = false;
  bool placed_ = false;  // this write has placed the cursor
  int attr_ = -1;        // -1: this write has not selected colours yet
};

}  // namespace fuzz
