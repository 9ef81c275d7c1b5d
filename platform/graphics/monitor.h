// The PC's monitor showed every graphics mode on a 4:3 tube, so the 350 (or
// 200) rows of 640 pixels were taller than they were wide. A picture of the
// screen as it was seen is 4:3: 640 x 480, or that scaled by a whole factor,
// each of its rows the screen row nearest to it.
#pragma once

#include <cstdint>
#include <vector>

#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

inline constexpr int kMonitorHeight = 480;

// The screen row (of `rows`) that row y of a picture `height` rows high
// shows: the one under the middle of that row.
constexpr int monitor_row(int y, int height, int rows) {
  return static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * rows /
                          (2 * static_cast<std::int64_t>(height)));
}

// The screen as the monitor showed it, 640 x 480 palette numbers row by row.
inline std::vector<std::uint8_t> monitor_pixels(const GraphicsScreen& screen) {
  const auto pixels = screen.pixels();
  std::vector<std::uint8_t> shown;
  shown.reserve(static_cast<std::size_t>(kGraphicsWidth) * kMonitorHeight);
  for (int y = 0; y < kMonitorHeight; ++y) {
    const auto row = pixels.begin() +
                     static_cast<std::ptrdiff_t>(monitor_row(y, kMonitorHeight, screen.height())) *
                         kGraphicsWidth;
    shown.insert(shown.end(), row, row + kGraphicsWidth);
  }
  return shown;
}

}  // namespace kalvent::platform
