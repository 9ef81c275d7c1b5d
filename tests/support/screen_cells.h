// Reading the headless screen back as a user sees it: 1-based rows and
// columns, box characters as UTF-8, colours as (foreground, background).
#pragma once

#include <string>
#include <utility>

#include "platform/codepage/cp437.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {

// count cells of row from column, as UTF-8.
inline std::string Cells(const platform::TextScreen& screen, int row, int column, int count) {
  return platform::cp437_to_utf8(screen.row_text(row - 1).substr(
      static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count)));
}

inline std::pair<int, int> ColoursAt(const platform::TextScreen& screen, int row, int column) {
  const auto attribute = screen.attribute_at(column - 1, row - 1);
  return {platform::foreground_of(attribute), platform::background_of(attribute)};
}

// Fills the screen with dots, so that tests see which cells a routine wrote.
inline void FillWithDots(platform::TextScreen& screen) {
  for (int row = 1; row <= platform::kRows; ++row) {
    screen.locate(row, 1);
    screen.write(std::string(platform::kColumns, '.'));
  }
}

}  // namespace kalvent::testing
