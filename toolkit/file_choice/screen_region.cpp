#include <algorithm>
#include <cstddef>
#include <string>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

void ClearRegion(float left, float top, float right, float bottom) {
  const std::int64_t column = round_to_whole(left);
  // Width and last row are taken once, before the first row is written.
  const std::int64_t length = std::max(round_to_whole(right - left), 0);
  const std::int64_t last_row = round_to_whole(bottom);
  // Only the cells on the screen are made and written: a region of any size
  // costs what it shows. Rows past an edge all leave the cursor where the
  // nearest one does, since it never moves off the screen.
  const std::int64_t first_column = std::max<std::int64_t>(column, 1);
  const std::int64_t last_column = std::min<std::int64_t>(column + length - 1, platform::kColumns);
  const std::string blanks(
      static_cast<std::size_t>(std::max<std::int64_t>(last_column - first_column + 1, 0)), ' ');
  for (std::int64_t row = std::max<std::int64_t>(round_to_whole(top), -1);
       row <= std::min<std::int64_t>(last_row, platform::kRows + 1); ++row) {
    WriteAsLine(row, first_column, blanks);  // never wrapped
  }
}

std::int16_t FileHasContent(std::string_view name) {
  return platform::content_length(name) > 0 ? 1 : 0;
}

}  // namespace kalvent::toolkit
