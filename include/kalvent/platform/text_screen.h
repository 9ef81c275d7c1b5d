// The 80x25 colour text screen as the PC had it: 4096 bytes of cell memory
// (character, attribute) with a cursor and a current colour. Writes are
// instant; a display backend shows the memory when it refreshes.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;
inline constexpr std::size_t kScreenMemoryBytes = 4096;  // 4000 shown + 96

// A cell as displays compare it: the character in the low byte, the
// attribute in the high one.
constexpr std::uint16_t cell_value(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<std::uint16_t>(character | (attribute << 8));
}
constexpr std::uint8_t character_of(std::uint16_t cell) {
  return static_cast<std::uint8_t>(cell & 0xFF);
}
constexpr std::uint8_t attribute_of(std::uint16_t cell) {
  return static_cast<std::uint8_t>(cell >> 8);
}

// Told after every change of the screen, so a display can decide when to show it.
class KALVENT_API ScreenListener {
 public:
  virtual ~ScreenListener() = default;
  virtual void screen_written() = 0;
};

class KALVENT_API TextScreen {
 public:
  TextScreen();

  // Blanks in the current colour; cursor to row 1, column 1.
  void clear();
  // Rows and columns from 1. Out-of-screen positions are kept; writes there are clipped.
  void locate(int row, int column);
  void locate_row(int row);
  void set_colour(int foreground, int background);
  void set_foreground(int foreground);

  // Bytes are CP437 glyphs, control codes included. A line write ends with a
  // line end: column 1 of the next row, but never past row 25 (no scrolling).
  void write_line(std::string_view text);
  void write(std::string_view text);

  // Characters written and cursor placements since the screen was made,
  // shown or not: the work a routine did, for tests of routines that must
  // cost what they show.
  std::uint64_t work_done() const { return work_done_; }

  int row() const { return row_; }
  int column() const { return column_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t attribute() const;

  // Cells from 0: x in 0..79, y in 0..24.
  std::uint8_t char_at(int x, int y) const;
  std::uint8_t attribute_at(int x, int y) const;
  // One row as CP437 bytes, 80 of them.
  std::string row_text(int y) const;

  // Direct access to the 4096 bytes, as segment B800 gave it.
  std::span<std::uint8_t, kScreenMemoryBytes> memory() { return memory_; }
  std::span<const std::uint8_t, kScreenMemoryBytes> memory() const { return memory_; }
  // Direct writes through memory() must be followed by this, so displays notice.
  void memory_written();

  // For displays: the cells changed through the screen operations since the
  // last take, and for each the (character, attribute) it held just before
  // its last change. A cell written over and over (the flickering cursor
  // mark) thus still shows its other face on a display.
  struct Changes {
    std::bitset<kCells> changed;
    std::array<std::uint16_t, kCells> previous{};
  };
  const Changes& changes() const { return changes_; }
  void clear_changes() { changes_.changed.reset(); }

  void set_listener(ScreenListener* listener) { listener_ = listener; }

 private:
  void record_change(int cell, const std::uint8_t* bytes);
  void notify();

  std::array<std::uint8_t, kScreenMemoryBytes> memory_{};
  Changes changes_;
  std::uint64_t work_done_ = 0;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  ScreenListener* listener_ = nullptr;
};

}  // namespace kalvent::platform
