// Filled outlines without a flood fill: the outline's own rasters tell, row
// by row, which pixels it encloses, so nothing past the outline is ever
// painted, and only rows and columns inside the clip are visited.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/graphics/line_raster.h"
#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

namespace {

// The polygon cut to the rectangle one side at a time, in double precision;
// each cut point is worked from the corner inside, which lies nearer.
std::vector<Corner> CutPolygon(std::vector<Corner> corners, double left, double top, double right,
                               double bottom) {
  const auto cut = [&](auto inside, auto meet) {
    std::vector<Corner> kept;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Corner a = corners[i];
      const Corner b = corners[(i + 1) % corners.size()];
      if (inside(a)) kept.push_back(a);
      if (inside(a) && !inside(b)) kept.push_back(meet(a, b));
      if (!inside(a) && inside(b)) kept.push_back(meet(b, a));
    }
    corners = std::move(kept);
  };
  const auto at_x = [](double x) {
    return [x](Corner in, Corner out) {
      return Corner{x, in.y + (x - in.x) / (out.x - in.x) * (out.y - in.y)};
    };
  };
  const auto at_y = [](double y) {
    return [y](Corner in, Corner out) {
      return Corner{in.x + (y - in.y) / (out.y - in.y) * (out.x - in.x), y};
    };
  };
  cut([=](Corner p) { return p.x >= left; }, at_x(left));
  cut([=](Corner p) { return p.x <= right; }, at_x(right));
  cut([=](Corner p) { return p.y >= top; }, at_y(top));
  cut([=](Corner p) { return p.y <= bottom; }, at_y(bottom));
  return corners;
}

struct Crossing {
  std::int64_t x;
  int winding;  // +1 where the outline runs down, -1 up
};

}  // namespace

void GraphicsScreen::filled_polygon(std::span<const Corner> corners, int colour) {
  for (const Corner& corner : corners) {
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return;
  }
  std::vector<Corner> points(corners.begin(), corners.end());
  const bool far = std::any_of(points.begin(), points.end(), [](const Corner& p) {
    return !WithinExactReach(Rounded(p.x)) || !WithinExactReach(Rounded(p.y));
  });
  if (far) points = CutPolygon(std::move(points), -kCutReach, -kCutReach, kCutReach, kCutReach);
  if (points.empty()) return;

  const auto paint = static_cast<std::uint8_t>(colour & 15);
  std::vector<LineRaster> edges;
  edges.reserve(points.size());
  std::int64_t top = std::numeric_limits<std::int64_t>::max();
  std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Corner a = points[i];
    const Corner b = points[(i + 1) % points.size()];
    edges.emplace_back(
        static_cast<std::int64_t>(Rounded(a.x)), static_cast<std::int64_t>(Rounded(a.y)),
        static_cast<std::int64_t>(Rounded(b.x)), static_cast<std::int64_t>(Rounded(b.y)));
    top = std::min(top, edges.back().y1());
    bottom = std::max(bottom, edges.back().y1());
  }
  for (const LineRaster& edge : edges) draw(edge, paint);

  // A pixel is enclosed when the outline's path winds around it: counted
  // along the row to its right, just below the centres, where each edge
  // crosses once for every row it leaves.
  std::vector<Crossing> crossings;
  const std::int64_t first_row = std::max<std::int64_t>(clip_.y1, top);
  const std::int64_t last_row = std::min<std::int64_t>(clip_.y2, bottom - 1);
  for (std::int64_t row = first_row; row <= last_row; ++row) {
    crossings.clear();
    for (const LineRaster& edge : edges) {
      const std::int64_t high = std::min(edge.y1(), edge.y2());
      const std::int64_t low = std::max(edge.y1(), edge.y2());
      if (high <= row && row < low) {
        crossings.push_back({edge.crossing(row), edge.y2() > edge.y1() ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (std::size_t j = crossings.size(); j-- > 1;) {
      winding += crossings[j].winding;
      if (winding == 0) continue;
      const std::int64_t left = std::max<std::int64_t>(crossings[j - 1].x, clip_.x1);
      const std::int64_t right = std::min<std::int64_t>(crossings[j].x - 1, clip_.x2);
      for (std::int64_t x = left; x <= right; ++x) {
        pixels_[static_cast<std::size_t>(row) * kGraphicsWidth + static_cast<std::size_t>(x)] =
            paint;
      }
    }
  }
  ++version_;
}

}  // namespace kalvent::platform
