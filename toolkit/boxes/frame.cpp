/*
 * Draws a frame from single characters, row by row from the top, with the character set chosen by
 * the caller. The loops are first cut to the screen's neighbourhood, and WriteAsLine handles each
 * remaining cell.
 */
#include "toolkit/boxes/frame.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

namespace {

void WriteCharacterAt(std::int64_t row, std::int64_t column, char character) {
  WriteAsLine(row, column, std::string_view(&character, 1));
}

// first..last cut to the span that can reach the screen, so that far-off
// corners cost no time.
std::int64_t From(std::int64_t first) { return std::max<std::int64_t>(first, 0); }
std::int64_t To(std::int64_t last, int size) { return std::min<std::int64_t>(last, size + 1); }

}  // namespace

void DrawFrameOf(const FrameCharacters& frame, float x1, float y1, float x2, float y2) {
  // Held in 64 bits so that left + 1 or right - 1 cannot overflow for extreme corners.
  const std::int64_t left = round_to_whole(x1);
  const std::int64_t top = round_to_whole(y1);
  const std::int64_t right = round_to_whole(x2);
  const std::int64_t bottom = round_to_whole(y2);
  // Fills only between the corners: left 3 and right 7 give columns 4 to 6.
  const auto edge = [&](std::int64_t row) {
    for (std::int64_t column = From(left + 1); column <= To(right - 1, platform::kColumns);
         ++column) {
      WriteCharacterAt(row, column, frame.horizontal);
    }
  };
  WriteCharacterAt(top, left, frame.top_left);
  edge(top);
  WriteCharacterAt(top, right, frame.top_right);
  for (std::int64_t row = From(top + 1); row <= To(bottom - 1, platform::kRows); ++row) {
    WriteCharacterAt(row, left, frame.vertical);
    WriteCharacterAt(row, right, frame.vertical);
  }
  // The bottom comes last, so with top equal to bottom it overwrites the top edge.
  WriteCharacterAt(bottom, left, frame.bottom_left);
  edge(bottom);
  WriteCharacterAt(bottom, right, frame.bottom_right);
}

}  // namespace kalvent::toolkit
