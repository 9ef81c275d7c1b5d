#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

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

// Corners farther than this are not handed to the screen's outline fill,
// whose edges then lose their rows: the band is cut to the screen first.
constexpr double kOutlineReach = 0x1p14;

// The part of the band over the screen (and a pixel around it), as a convex
// outline: the screen's rectangle cut by the band's four sides, each side
// measured from the segment's first end, the nearer one, and from that end's
// corners p1, p2. The band is (x1, y1) + s D + t w with s in [0, 1], |t| <= h.
std::vector<platform::Corner> BandOverScreen(double x1, double y1, double x2, double y2,
                                             const platform::Corner& p1, const platform::Corner& p2,
                                             int rows) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double h = std::hypot(p2.x - p1.x, p2.y - p1.y) / 2;
  const double wx = (p2.x - p1.x) / (2 * h);
  const double wy = (p2.y - p1.y) / (2 * h);
  const double across = dx * wy - dy * wx;  // cross(D, w)
  std::vector<platform::Corner> outline{{-1.0, -1.0},
                                        {platform::kGraphicsWidth + 0.0, -1.0},
                                        {platform::kGraphicsWidth + 0.0, rows + 0.0},
                                        {-1.0, rows + 0.0}};
  const auto t_of = [&](const platform::Corner& p) {
    return (dx * (p.y - y1) - dy * (p.x - x1)) / across;
  };
  const auto s_of = [&](const platform::Corner& p) {
    return (wx * (p.y - y1) - wy * (p.x - x1)) / -across;
  };
  const std::array<std::function<double(const platform::Corner&)>, 4> sides{
      [&](const platform::Corner& p) { return h - t_of(p); },
      [&](const platform::Corner& p) { return t_of(p) + h; },
      [&](const platform::Corner& p) { return s_of(p); },
      [&](const platform::Corner& p) { return 1 - s_of(p); }};
  for (const auto& inside : sides) {
    std::vector<platform::Corner> kept;
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const platform::Corner& a = outline[i];
      const platform::Corner& b = outline[(i + 1) % outline.size()];
      const double ga = inside(a);
      const double gb = inside(b);
      if (ga >= 0) kept.push_back(a);
      if ((ga >= 0) != (gb >= 0)) {
        const double f = ga / (ga - gb);
        kept.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
      }
    }
    outline = std::move(kept);
    if (outline.empty()) break;
  }
  return outline;
}

}  // namespace

void ThickLine(float x1, float y1, float x2, float y2, float colour, float width) {
  for (const float value : {x1, y1, x2, y2, width}) {
    if (!std::isfinite(value)) return;
  }
  const bool single = std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2),
                                std::abs(width)}) <= kSingleReach;
  const std::array<platform::Corner, 4> corners =
      single ? BandCorners(x1, y1, x2, y2, width) : BandCorners<double>(x1, y1, x2, y2, width);
  auto& screen = platform::machine().graphics();
  bool far = false;
  for (const platform::Corner& corner : corners) {
    far = far || std::abs(corner.x) > kOutlineReach || std::abs(corner.y) > kOutlineReach;
  }
  if (far) {
    // corners are P1, P2, P4, P3.
    if (x1 == x2 && y1 == y2) {
      screen.line(corners[0].x, corners[0].y, corners[1].x, corners[1].y, round_to_whole(colour));
      return;
    }
    // Measured from a far end, the screen's points and that end's corners
    // all round to the same distances: the band is lost.
    const bool first_nearer =
        std::max(std::abs(x1), std::abs(y1)) <= std::max(std::abs(x2), std::abs(y2));
    const std::vector<platform::Corner> outline =
        first_nearer ? BandOverScreen(x1, y1, x2, y2, corners[0], corners[1], screen.height())
                     : BandOverScreen(x2, y2, x1, y1, corners[3], corners[2], screen.height());
    if (outline.size() >= 3) screen.filled_polygon(outline, round_to_whole(colour));
    return;
  }
  // The old flood fill from the middle of the segment leaked out of narrow
  // bands, whose outline can pass over that point; the outline's own
  // rasters bound the fill instead.
  screen.filled_polygon(corners, round_to_whole(colour));
}

}  // namespace kalvent::toolkit
