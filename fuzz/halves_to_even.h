// Rounding to whole as the routines round a size or a date's parts: halves
// to the even neighbour, worked out by hand for the harnesses' models.
#pragma once

#include <cmath>

namespace kalvent::fuzzing {

inline double HalvesToEven(double value) {
  const double down = std::floor(value);
  const double rest = value - down;
  if (rest > 0.5) return down + 1;
  if (rest < 0.5) return down;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace kalvent::fuzzing
