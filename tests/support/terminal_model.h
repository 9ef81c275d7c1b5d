// A small model of a terminal for tests: it applies the ECMA-48 sequences
// that the display sends (cursor moves, colours, clearing) and that
// `tmux capture-pane -e` writes, to a grid of cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/cp437.h"
#include "platform/terminal/codes.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {

// Turns a stream of terminal bytes into a grid of cells and compares that grid with a text screen.
// Printable characters go to the cell under the cursor with the current pen, while escape
// sequences move the cursor, clear the grid or change the pen. Cursor and pen last from one feed()
// to the next, but a sequence or UTF-8 character must arrive whole within one call, because no
// partial input is kept. Colours are stored as ANSI numbers and become PC colours only when they
// are asked for.
struct ModelCell {
  std::string glyph = " ";  // UTF-8
  int foreground = -1;      // ANSI colour 0-15, or -1: default
  int background = -1;
  bool bold = false;
};

class TerminalModel {
 public:
  explicit TerminalModel(int columns = 80, int rows = 25)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Bytes as a program sends them.
  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = escape(bytes, i);
      } else if (byte == '\r') {
        x_ = 0;
        ++i;
      } else if (byte == '\n') {
        // Lines of capture-pane, and the line end after the picture.
        x_ = 0;
        // Nothing scrolls: on the last row the cursor stays there, and later text overwrites that
        // row.
        y_ = y_ + 1 < rows_ ? y_ + 1 : y_;
        ++i;
      } else if (byte < 0x20) {
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 character, so 0xE2 takes three bytes. The
        // whole character fills one cell, whatever its display width.
        std::size_t length = 1;
        if (byte >= 0xF0)
          length = 4;
        else if (byte >= 0xE0)
          length = 3;
        else if (byte >= 0xC0)
          length = 2;
        put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  const ModelCell& at(int x, int y) const {
    // Cells lie row by row and both coordinates count from 0, unchecked: with 80 columns, (2, 1)
    // is cell 82.
    return cells_[static_cast<std::size_t>(y * columns_ + x)];
  }
  std::string row_text(int y) const {
    std::string text;
    for (int x = 0; x < columns_; ++x) text += at(x, y).glyph;
    return text;
  }
  // Characters printed since the start.
  int glyphs_written() const { return glyphs_written_; }

  // The PC colours a cell shows; bold makes a dark foreground light when
  // `bold_is_bright` (an 8-colour terminal).
  int pc_foreground(int x, int y, bool bold_is_bright = false) const {
    const ModelCell& cell = at(x, y);
    int ansi = cell.foreground;
    // The default is settled before the bold step, so bold text in the default colour becomes 7 +
    // 8 = 15 when bold means bright.
    if (ansi < 0) ansi = 7;
    if (bold_is_bright && cell.bold && ansi < 8) ansi += 8;
    return platform::ansi_colour(ansi);
  }
  int pc_background(int x, int y) const {
    const int ansi = at(x, y).background;
    return platform::ansi_colour(ansi < 0 ? 0 : ansi);
  }

 private:
  void put(std::string_view glyph) {
    // The wrap waits for the next character: after 80 characters in 80 columns x_ is 80 and the
    // row is unchanged, so a line end that follows moves down one row and not two.
    if (x_ >= columns_) {
      x_ = 0;
      if (y_ + 1 < rows_) ++y_;
    }
    ModelCell& cell = cells_[static_cast<std::size_t>(y_ * columns_ + x_)];
    cell.glyph = std::string(glyph);
    cell.foreground = foreground_;
    cell.background = background_;
    cell.bold = bold_;
    ++x_;
    ++glyphs_written_;
  }

  // Returns the offset just after the sequence that starts at i; one cut short by the end of the
  // input swallows the rest.
  std::size_t escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size()) return bytes.size();
    const char kind = bytes[i + 1];
    if (kind == '(' || kind == ')') return i + 3;  // character set choice
    if (kind != '[') return i + 2;
    std::size_t end = i + 2;
    // Parameters run up to the first byte in 0x40-0x7E, which names the action: "ESC[1;31m" passes
    // "1;31" and 'm' to control().
    while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                  static_cast<unsigned char>(bytes[end]) > 0x7E)) {
      ++end;
    }
    if (end >= bytes.size()) return bytes.size();
    control(bytes.substr(i + 2, end - i - 2), bytes[end]);
    return end + 1;
  }

  // An omitted number is given as -1, so that each caller can put in its own default: "5;" gives
  // {5, -1} and an empty text gives {-1}.
  static std::vector<int> numbers(std::string_view text) {
    std::vector<int> values;
    int value = -1;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';') {
        values.push_back(value);
        value = -1;
      }
    }
    values.push_back(value);
    return values;
  }

  void control(std::string_view parameters, char final) {
    if (!parameters.empty() && parameters.front() == '?') return;  // cursor shown or hidden
    const std::vector<int> values = numbers(parameters);
    switch (final) {
      case 'H': {
        // The row comes first and both count from 1; an omitted or zero value means 1, so a bare
        // "ESC[H" goes to the top left cell.
        const int row = values.size() > 0 && values[0] > 0 ? values[0] : 1;
        const int column = values.size() > 1 && values[1] > 0 ? values[1] : 1;
        // A move past the edge stops at it, as terminals do.
        y_ = std::min(row, rows_) - 1;
        x_ = std::min(column, columns_) - 1;
        break;
      }
      case 'J':
        // Clears the whole grid whatever the parameter says. The blanks take the pen's background,
        // and the cursor stays where it is.
        for (ModelCell& cell : cells_) cell = ModelCell{" ", -1, background_, false};
        break;
      case 'm':
        pen(values);
        break;
      default:
        break;
    }
  }

  void pen(const std::vector<int>& values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      // An omitted value counts as 0, which makes "ESC[m" a full reset.
      const int v = values[k] < 0 ? 0 : values[k];
      if (v == 0) {
        foreground_ = background_ = -1;
        bold_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v >= 30 && v <= 37) {
        foreground_ = v - 30;
      } else if (v == 39) {
        foreground_ = -1;
      } else if (v >= 40 && v <= 47) {
        background_ = v - 40;
      } else if (v == 49) {
        background_ = -1;
      } else if (v >= 90 && v <= 97) {
        // The light colours follow the eight dark ones: 93 gives 93 - 90 + 8 = 11.
        foreground_ = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        background_ = v - 100 + 8;
      } else if ((v == 38 || v == 48) && k + 2 < values.size() && values[k + 1] == 5) {
        (v == 38 ? foreground_ : background_) = values[k + 2];
        // Steps over the 5 and the colour number; otherwise the 1 in "38;5;1" would be read again
        // as bold.
        k += 2;
      }
    }
  }

  int columns_;
  int rows_;
  std::vector<ModelCell> cells_;
  // May equal columns_ while a wrap is pending, so put() checks it before it indexes a cell.
  int x_ = 0;
  int y_ = 0;
  int foreground_ = -1;
  int background_ = -1;
  bool bold_ = false;
  // Counts writes and not filled cells: a character drawn over another counts again, and clearing
  // does not reset it.
  int glyphs_written_ = 0;
};

// Where the screen and the model's rows from `first_row` on differ first, in
// glyph or colour, or "" when they agree.
inline std::string first_difference(const TerminalModel& model, int first_row,
                                    const platform::TextScreen& screen, bool bold_is_bright) {
  using platform::kColumns;
  using platform::kRows;
  // The model needs at least kColumns columns and first_row + kRows rows, since at() checks no
  // bounds.
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const std::string where =
          " at column " + std::to_string(x + 1) + ", row " + std::to_string(y + 1);
      const std::string glyph = platform::cp437_glyph_utf8(screen.char_at(x, y));
      if (model.at(x, first_row + y).glyph != glyph) {
        return "glyph '" + model.at(x, first_row + y).glyph + "' instead of '" + glyph + "'" +
               where;
      }
      const std::uint8_t attribute = screen.attribute_at(x, y);
      const int foreground = model.pc_foreground(x, first_row + y, bold_is_bright);
      const int background = model.pc_background(x, first_row + y);
      // Both sides are compared as PC colours, so a cell left at the defaults equals one set
      // explicitly to 7 on 0.
      if (foreground != platform::foreground_of(attribute) ||
          background != platform::background_of(attribute)) {
        return "colours " + std::to_string(foreground) + " on " + std::to_string(background) +
               " instead of " + std::to_string(platform::foreground_of(attribute)) + " on " +
               std::to_string(platform::background_of(attribute)) + where;
      }
    }
  }
  return {};
}

}  // namespace kalvent::testing
