// A copy of the text screen's memory, to tell afterwards which cells a
// routine changed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include <kalvent/platform/text_screen.h>

namespace kalvent::fuzzing {

using ScreenMemory = std::array<std::uint8_t, platform::kScreenMemoryBytes>;

inline ScreenMemory Snapshot(const platform::TextScreen& screen) {
  ScreenMemory copy;
  std::ranges::copy(screen.memory(), copy.begin());
  return copy;
}

}  // namespace kalvent::fuzzing
