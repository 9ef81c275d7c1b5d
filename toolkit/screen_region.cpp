#include "toolkit/screen_region.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/dos/files.h"
#include "platform/machine.h"
#include "toolkit/clipped_text.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

void ClearRegion(float left, float top, float right, float bottom) {
  const std::int64_t column = round_to_whole(left);
  // Width and last row are taken once, before the first row is written.
  const auto length = static_cast<std::size_t>(std::max(round_to_whole(right - left), 0));
  const std::int64_t last_row = round_to_whole(bottom);
  const std::string blanks(length, ' ');
  for (std::int64_t row = round_to_whole(top); row <= last_row; ++row) {
    WriteAsLine(row, column, blanks);  // cut at the screen's edges, never wrapped
  }
}

std::int16_t FileHasContent(std::string_view name) {
  return platform::content_length(name) > 0 ? 1 : 0;
}

}  // namespace kalvent::toolkit
