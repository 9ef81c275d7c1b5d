#include "platform/text_screen.h"

#include <algorithm>

#include "platform/colours.h"

namespace kalvent::platform {

namespace {
constexpr std::uint8_t kBlank = ' ';

std::uint16_t cell_value(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<std::uint16_t>(character | (attribute << 8));
}
}  // namespace

TextScreen::TextScreen() {
  for (int i = 0; i < kCells; ++i) {
    memory_[2 * i] = kBlank;
    memory_[2 * i + 1] = make_attribute(kLightGrey, kBlack);
  }
}

std::uint8_t TextScreen::attribute() const { return make_attribute(foreground_, background_); }

void TextScreen::clear() {
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) put(x, y, kBlank);
  }
  row_ = 1;
  column_ = 1;
  notify();
}

void TextScreen::locate(int row, int column) {
  row_ = row;
  column_ = column;
}

void TextScreen::locate_row(int row) { row_ = row; }

void TextScreen::set_colour(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void TextScreen::set_foreground(int foreground) { foreground_ = foreground & 15; }

void TextScreen::write(std::string_view text) {
  for (const char c : text) {
    // A cursor past column 80 wraps before the next character, not after the
    // last one, so an 80-character line followed by a line end moves one row.
    if (column_ > kColumns) {
      column_ = 1;
      ++row_;
    }
    put(column_ - 1, row_ - 1, static_cast<std::uint8_t>(c));
    ++column_;
  }
  // The screen never scrolls: a cursor pushed below row 25 stays on it.
  row_ = std::min(row_, kRows);
  if (!text.empty()) notify();
}

void TextScreen::write_line(std::string_view text) {
  write(text);
  column_ = 1;
  row_ = std::min(row_ + 1, kRows);
}

std::uint8_t TextScreen::char_at(int x, int y) const { return memory_[2 * (y * kColumns + x)]; }

std::uint8_t TextScreen::attribute_at(int x, int y) const {
  return memory_[2 * (y * kColumns + x) + 1];
}

std::string TextScreen::row_text(int y) const {
  std::string text(kColumns, ' ');
  for (int x = 0; x < kColumns; ++x) text[x] = static_cast<char>(char_at(x, y));
  return text;
}

void TextScreen::memory_written() { notify(); }

void TextScreen::put(int x, int y, std::uint8_t character) {
  if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return;
  const int cell = y * kColumns + x;
  const std::uint8_t attribute = this->attribute();
  const std::uint16_t old_value = cell_value(memory_[2 * cell], memory_[2 * cell + 1]);
  const std::uint16_t new_value = cell_value(character, attribute);
  if (old_value == new_value) return;
  changes_.changed.set(cell);
  changes_.previous[cell] = old_value;
  memory_[2 * cell] = character;
  memory_[2 * cell + 1] = attribute;
}

void TextScreen::notify() {
  if (listener_ != nullptr) listener_->screen_written();
}

}  // namespace kalvent::platform
