/*
 * Cuts text to the part of its row that is on the screen, writes that part and then places the
 * cursor as if the whole text had been written. The line and run writers both go through
 * WriteInPlace, so the cutting rules stand in one place.
 */
#include "toolkit/common/clipped_text.h"

#include <algorithm>
#include <string>

#include <kalvent/platform/machine.h>

namespace kalvent::toolkit {

namespace {

// Far enough off the screen to be clipped, near enough never to overflow an int.
int Bounded(std::int64_t position, int last) {
  return static_cast<int>(std::clamp<std::int64_t>(position, -1, last + 1));
}

}  // namespace

void WriteInPlace(std::int64_t row, std::int64_t column, std::string_view text) {
  auto& screen = platform::machine().screen();
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t first = std::max<std::int64_t>(column, 1);
  const std::int64_t last = std::min<std::int64_t>(column + length - 1, platform::kColumns);
  if (first <= last && row >= 1 && row <= platform::kRows) {
    screen.locate(static_cast<int>(row), static_cast<int>(first));
    screen.write(text.substr(static_cast<std::size_t>(first - column),
                             static_cast<std::size_t>(last - first + 1)));
  }
  // The cursor moves even when nothing was written: 5 characters at column 78 show 3 and leave it
  // at 81, not 83.
  screen.locate(Bounded(row, platform::kRows), Bounded(column + length, platform::kColumns));
}

void WriteAsLine(std::int64_t row, std::int64_t column, std::string_view text) {
  WriteInPlace(row, column, text);
  platform::machine().screen().write_line("");
}

void WriteRunInPlace(std::int64_t row, std::int64_t column, char first, char fill,
                     std::int64_t count, char last) {
  // A negative count would give the clamps below an upper bound under their lower one, which is
  // undefined.
  count = std::max<std::int64_t>(count, 0);
  // Only the fill cells that can reach the screen are built.
  const std::int64_t hidden_left = std::clamp<std::int64_t>(-column, 0, count);
  // From column 70 with count 20, the 10 fill cells in columns 71 to 80 are built.
  const std::int64_t shown =
      std::clamp<std::int64_t>(platform::kColumns - (column + hidden_left), 0, count - hidden_left);
  WriteInPlace(row, column, std::string_view(&first, 1));
  WriteInPlace(row, column + 1 + hidden_left, std::string(static_cast<std::size_t>(shown), fill));
  // Placed by the full count, not by the cells shown, and written last so that the cursor ends
  // after it.
  WriteInPlace(row, column + 1 + count, std::string_view(&last, 1));
}

}  // namespace kalvent::toolkit
