// The direction of a segment in degrees, shared by the animated and the
// thick line.
#pragma once

#include <cmath>

#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

// The old arc tangent of dy / dx, with 180 added when the segment runs to
// the left if `pointed`. A zero difference once became 1, tilting level and
// upright segments; they get their true direction from both differences.
// Single precision as of old; double where differences overflow a float.
template <typename Number>
Number DirectionDegrees(Number dx, Number dy, bool pointed) {
  const Number degree = kDegree;
  if (dx == 0 || dy == 0) return std::atan2(dy, dx) / degree;
  Number a = std::atan(dy / dx) / degree;
  if (pointed && dx < 0) a = a + 180;
  return a;
}

}  // namespace kalvent::toolkit
