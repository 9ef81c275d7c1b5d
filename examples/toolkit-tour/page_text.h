// A table's texts on the screen: UTF-8 from the record door put into the
// screen's code page. A character the page lacks shows as "?" in its own
// colour, so that it is told from a "?" of the text, and a field holding
// one is never edited, so that a save cannot lose it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::tour {

inline constexpr int kLackingInk = 12;  // light red

struct PageText {
  std::string bytes;          // one screen byte per character
  std::vector<bool> lacking;  // per byte: a character the page lacks
  bool whole() const;
  void append(const PageText& more);
  void append(std::string_view plain);
  // Without its leading and trailing blanks, as TrimBlanks cuts a text.
  PageText trimmed() const;
};

PageText InScreenPage(std::string_view utf8);

// Recolours the cells of row `row` from `column` that show bytes `offset`
// onwards of `text` and stand for a lacking character, `width` cells at
// most; the cells keep their background.
void MarkLacking(int column, int row, int width, const PageText& text, std::size_t offset = 0);

}  // namespace kalvent::tour
