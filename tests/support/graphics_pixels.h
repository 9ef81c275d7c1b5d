// Reading the graphics screen back in tests: the lit pixels as a set, a
// rectangle as rows of characters for failure messages, and text read back
// from its character cells.
#pragma once

#include <set>
#include <string>
#include <utility>

#include <kalvent/platform/graphics/console_font.h>
#include <kalvent/platform/graphics/screen.h>

namespace kalvent::testing {

using Point = std::pair<int, int>;

// Every pixel whose colour is not 0.
inline std::set<Point> lit_pixels(const platform::GraphicsScreen& screen) {
  std::set<Point> lit;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if (screen.pixel(x, y) != 0) lit.insert({x, y});
    }
  }
  return lit;
}

// Colours as hex digits, '.' for 0.
inline std::string picture(const platform::GraphicsScreen& screen, int x1, int y1, int x2, int y2) {
  std::string rows;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const int c = screen.pixel(x, y);
      rows += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows += '\n';
  }
  return rows;
}

// The characters in `count` cells of text row `row` from `column` (8x14
// cells), read back by their glyphs; '?' for a cell that shows none. A pixel
// is ink when it is neither 0 nor colour 11, so that text under the graphic
// menu's bar, which exclusive-or turned 11 around it, reads too.
inline std::string cell_text(const platform::GraphicsScreen& screen, int row, int column,
                             int count) {
  static const platform::CellFont font = platform::load_cell_font(14, platform::kConsoleFontFolder);
  std::string text;
  for (int cell = column; cell < column + count; ++cell) {
    platform::GlyphRows shown{};
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int p = screen.pixel((cell - 1) * 8 + x, (row - 1) * 14 + y);
        if (p != 0 && p != 11) shown[static_cast<std::size_t>(y)] |= 0x80 >> x;
      }
    }
    // Printable ASCII first: a blank and code 0 look alike, and so on.
    char found = '?';
    for (int code = 32; code < 32 + 256 && found == '?'; ++code) {
      if (font.glyphs[static_cast<std::size_t>(code & 255)] == shown) {
        found = static_cast<char>(code & 255);
      }
    }
    text += found;
  }
  return text;
}

}  // namespace kalvent::testing
