/*
 * Draws a segment as a filled rectangle, by finding four corners half the width to either side of
 * its ends, outlining them and flooding the inside.
 */
#include <cmath>

#include "platform/machine.h"
#include "toolkit/line_direction.h"
#include "toolkit/line_drawing.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

void ThickLine(float x1, float y1, float x2, float y2, float colour, float width) {
  auto& screen = platform::machine().graphics();
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float h = width / 2;
  // The outline is the same whichever way the segment runs.
  const float a = DirectionDegrees(dx, dy, false);
  // With a = 0, width 4 and a start at (10, 10), p1 is (10, 12) and p2 is (10, 8).
  const float u = (a - 90) * kDegree;
  const float v = (a + 90) * kDegree;
  const float p1x = x1 - std::cos(u) * h, p1y = y1 - std::sin(u) * h;
  const float p2x = x1 - std::cos(v) * h, p2y = y1 - std::sin(v) * h;
  const float p3x = x2 - std::cos(u) * h, p3y = y2 - std::sin(u) * h;
  const float p4x = x2 - std::cos(v) * h, p4y = y2 - std::sin(v) * h;
  const int c = round_to_whole(colour);
  screen.line(p1x, p1y, p2x, p2y, c);
  // From p2 the outline goes to p4, since p3 is diagonally opposite.
  screen.line(p2x, p2y, p4x, p4y, c);
  screen.line(p4x, p4y, p3x, p3y, c);
  screen.line(p3x, p3y, p1x, p1y, c);
  // The fill starts at the segment's midpoint, so the outline must be closed first.
  screen.flood_fill(round_to_whole(x1 + dx / 2), round_to_whole(y1 + dy / 2), c, c);
}

}  // namespace kalvent::toolkit
