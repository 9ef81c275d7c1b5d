/*
 * Keeps the screen as pairs of bytes, character then attribute, with a cursor and a current
 * colour. clear() and write() touch only cells that differ, note each one's old value in changes_
 * before storing the new one, and tell the listener once at the end. Cursor rows and columns count
 * from 1, while the x and y of the reading methods count from 0.
 */
#include <algorithm>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

namespace {
constexpr std::uint8_t kBlank = ' ';
}  // namespace

TextScreen::TextScreen() {
  for (int i = 0; i < kCells; ++i) {
    memory_[2 * i] = kBlank;
    memory_[2 * i + 1] = make_attribute(kLightGrey, kBlack);
  }
}

std::uint8_t TextScreen::attribute() const { return make_attribute(foreground_, background_); }

void TextScreen::clear() {
  const std::uint8_t attribute = this->attribute();
  for (int cell = 0; cell < kCells; ++cell) {
    std::uint8_t* bytes = &memory_[2 * static_cast<std::size_t>(cell)];
    if (bytes[0] == kBlank && bytes[1] == attribute) continue;
    record_change(cell, bytes);
    bytes[0] = kBlank;
    bytes[1] = attribute;
  }
  row_ = 1;
  column_ = 1;
  notify();
}

// The position is kept as given, even off the screen; write() deals with that.
void TextScreen::locate(int row, int column) {
  ++work_done_;
  row_ = row;
  column_ = column;
}

void TextScreen::locate_row(int row) {
  ++work_done_;
  row_ = row;
}

// The masks wrap a number out of range: background 9 becomes 1.
void TextScreen::set_colour(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void TextScreen::set_foreground(int foreground) { foreground_ = foreground & 15; }

void TextScreen::write(std::string_view text) {
  work_done_ += text.size();
  const std::uint8_t attribute = this->attribute();
  std::size_t next = 0;
  while (next < text.size()) {
    // A cursor past column 80 wraps before the next character, not after the
    // last one, so an 80-character line followed by a line end moves one row.
    if (column_ > kColumns) {
      column_ = 1;
      ++row_;
    }
    // The characters that go on this row, written in one run.
    const auto run =
        std::min<std::size_t>(text.size() - next, static_cast<std::size_t>(kColumns - column_ + 1));
    // Text on a row outside the screen is dropped, but the cursor still moves along it.
    if (row_ >= 1 && row_ <= kRows) {
      // Cuts off what lies left of column 1. Five characters from column -1 give first 1 and last
      // 3: the source skips two, and the other three land in columns 1 to 3.
      const int first = std::max(column_, 1);
      const int last = column_ + static_cast<int>(run) - 1;
      const char* source = text.data() + next + (first - column_);
      int cell = (row_ - 1) * kColumns + first - 1;
      for (int column = first; column <= last; ++column, ++cell, ++source) {
        std::uint8_t* bytes = &memory_[2 * static_cast<std::size_t>(cell)];
        const auto character = static_cast<std::uint8_t>(*source);
        if (bytes[0] != character || bytes[1] != attribute) {
          record_change(cell, bytes);
          bytes[0] = character;
          bytes[1] = attribute;
        }
      }
    }
    // Ten characters from column 78 make a run of 3 and leave the column at 81; the next round
    // wraps and puts the other 7 on the following row.
    column_ += static_cast<int>(run);
    next += run;
  }
  // The screen never scrolls: a cursor pushed below row 25 stays on it.
  row_ = std::min(row_, kRows);
  // The listener is told even when no cell changed.
  if (!text.empty()) notify();
}

// The cursor moves to the new line after write() has told the listener. On row 25 it stays there,
// so the next line overwrites this one.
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

// Must run before the new bytes are stored. A second change to a cell replaces the noted value, so
// previous holds what stood there just before the latest change.
void TextScreen::record_change(int cell, const std::uint8_t* bytes) {
  changes_.changed.set(static_cast<std::size_t>(cell));
  changes_.previous[static_cast<std::size_t>(cell)] = cell_value(bytes[0], bytes[1]);
}

void TextScreen::notify() {
  if (listener_ != nullptr) listener_->screen_written();
}

}  // namespace kalvent::platform
