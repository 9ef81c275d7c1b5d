#include <algorithm>
#include <array>
#include <cmath>

#include "toolkit/drawing/line_direction.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

// The band's corners in the order the outline joins them: P1, P2, P4, P3.
template <typename Number>
std::array<platform::Corner, 4> BandCorners(Number x1, Number y1, Number x2, Number y2,
                                            Number width) {
  const Number dx = x2 - x1;
  const Number dy = y2 - y1;
  const Number h = width / 2;
  const Number degree = kDegree;
  // The outline is the same whichever way the segment runs.
  const Number a = DirectionDegrees(dx, dy, false);
  const Number u = (a - 90) * degree;
  const Number v = (a + 90) * degree;
  const Number p1x = x1 - std::cos(u) * h, p1y = y1 - std::sin(u) * h;
  const Number p2x = x1 - std::cos(v) * h, p2y = y1 - std::sin(v) * h;
  const Number p3x = x2 - std::cos(u) * h, p3y = y2 - std::sin(u) * h;
  const Number p4x = x2 - std::cos(v) * h, p4y = y2 - std::sin(v) * h;
  return {{{p1x, p1y}, {p2x, p2y}, {p4x, p4y}, {p3x, p3y}}};
}

// Up to here from the origin single precision, as of old, places the
// corners within a small fraction of a pixel; a wider or farther band is
// worked in double precision.
constexpr float kSingleReach = 0x1p16f;

}  // namespace

void ThickLine(float x1, float y1, float x2, float y2, float colour, float width) {
  for (const float value : {x1, y1, x2, y2, width}) {
    if (!std::isfinite(value)) return;
  }
  const bool single = std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2),
                                std::abs(width)}) <= kSingleReach;
  const std::array<platform::Corner, 4> corners =
      single ? BandCorners(x1, y1, x2, y2, width) : BandCorners<double>(x1, y1, x2, y2, width);
  // The old flood fill from the middle of the segment leaked out of narrow
  // bands, whose outline can pass over that point; the outline's own
  // rasters bound the fill instead.
  platform::machine().graphics().filled_polygon(corners, round_to_whole(colour));
}

}  // namespace kalvent::toolkit
