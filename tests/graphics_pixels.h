// Reading the graphics screen back in tests: the lit pixels as a set, and a
// rectangle as rows of characters for failure messages.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "platform/graphics/graphics_screen.h"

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

}  // namespace kalvent::testing
