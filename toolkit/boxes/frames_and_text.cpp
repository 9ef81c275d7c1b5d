/*
 * Draws the frames, the titled box, the field slot and the single texts of the text screen. Float
 * arguments are rounded to whole cells first, then positions are computed in 64 bits and passed to
 * the shared clipped writers. The two plain frames differ only in the character set they hand to
 * DrawFrameOf.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "toolkit/boxes/frame.h"
#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

void DrawFrame(float x1, float y1, float x2, float y2) {
  DrawFrameOf(kSingleFrame, x1, y1, x2, y2);
}

void DrawDoubleFrame(float left, float top, float right, float bottom) {
  DrawFrameOf(kDoubleFrame, left, top, right, bottom);
}

void DrawTitledBox(float left, float top, float right, float bottom, float title_rows) {
  const std::int64_t column = round_to_whole(left);
  const std::int64_t first_row = round_to_whole(top);
  const std::int64_t last_row = round_to_whole(bottom);
  const std::int64_t band = round_to_whole(title_rows);
  // Left 10 and right 32 leave 20 cells inside, and with its two sides the box covers columns 10
  // to 31.
  const std::int64_t inside = round_to_whole(right) - column - 2;
  if (inside < 0) return;
  const auto rows = [&](std::int64_t from, std::int64_t to, char side, char fill) {
    // Rows off the screen are skipped without a pass each.
    for (std::int64_t row = std::max<std::int64_t>(from, 0);
         row <= std::min<std::int64_t>(to, platform::kRows + 1); ++row) {
      WriteRunInPlace(row, column, side, fill, inside, side);
    }
  };
  WriteRunInPlace(first_row, column, kTopLeft, kHorizontal, inside, kTopRight);
  // With top 5, one title row and bottom 12, the band is row 6, the separator row 7, the body rows
  // 8 to 11 and the bottom edge row 12.
  rows(first_row + 1, first_row + band, kVertical, ' ');
  WriteRunInPlace(first_row + band + 1, column, kTeeRight, kHorizontal, inside, kTeeLeft);
  rows(first_row + band + 2, last_row - 1, kVertical, ' ');
  // Written last, so in a box too short for a body it replaces the separator when both fall on one
  // row.
  WriteRunInPlace(last_row, column, kBottomLeft, kHorizontal, inside, kBottomRight);
}

void DrawFieldSlot(float column, float row, float width) {
  const std::int64_t first = round_to_whole(column);
  // A negative width counts as 0 and gives "[]".
  const std::int64_t blanks = std::max(round_to_whole(width), 0);
  WriteRunInPlace(round_to_whole(row), first, '[', ' ', blanks, ']');
  // The run was written in place, so this empty write ends the line.
  platform::machine().screen().write_line("");
}

void PrintCentered(float row, std::string_view text) {
  // Five characters give 37.5 and so column 38; seven give 36.5 and so column 36. A text longer
  // than 80 starts at a negative column and loses its left end.
  const double column = (80.0 - static_cast<double>(text.size())) / 2;
  WriteInPlace(round_to_whole(row), round_to_whole(column), text);
}

void PrintFixedWidth(float column, float row, float background, float foreground,
                     std::string_view text, float width) {
  platform::machine().screen().set_colour(round_to_whole(foreground), round_to_whole(background));
  const std::int64_t first = round_to_whole(column);
  // Blanks past the right edge would not show, so they are not made.
  const std::int64_t on_screen = std::max<std::int64_t>(platform::kColumns + 1 - first, 0);
  // std::clamp needs its upper bound to be no less than 0, which the max above ensures for a
  // column far to the right.
  const std::int64_t length = std::clamp<std::int64_t>(round_to_whole(width), 0, on_screen);
  std::string fitted(text.substr(0, static_cast<std::size_t>(length)));
  // Cuts happen in substr, padding here: "abc" at width 5 gets two blanks.
  fitted.resize(static_cast<std::size_t>(length), ' ');
  WriteAsLine(round_to_whole(row), first, fitted);
}

}  // namespace kalvent::toolkit
