#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/graphics/segment_clip.h"
#include "toolkit/drawing/exact_crossing.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

template <typename Number>
struct Edges {
  Number xmin, xmax, ymin, ymax;
};

// How far along the segment from (x1, y1) toward (x2, y2) it leaves the
// edges (1 when it ends inside), or nothing when no point of it lies inside.
std::optional<double> Leaving(double x1, double y1, double x2, double y2,
                              const Edges<double>& edges) {
  return platform::Leaving(x1, y1, x2, y2, edges.xmin, edges.ymin, edges.xmax, edges.ymax);
}

// The old steps, for a segment known to show.
template <typename Number>
void CutAndDraw(Number x1, Number y1, Number x2, Number y2, const Edges<Number>& edges) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (x1 > edges.xmax) return;
  if (x1 < edges.xmin) {
    y1 = (edges.xmin - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = edges.xmin;
  }
  if (y1 < edges.ymin) {
    x1 = (edges.ymin - y1) * (x2 - x1) / (y2 - y1) + x1;
    y1 = edges.ymin;
  }
  if (y1 > edges.ymax) {
    x1 = (edges.ymax - y1) * (x2 - x1) / (y2 - y1) + x1;
    y1 = edges.ymax;
  }
  if (x2 < edges.xmin) return;
  if (x2 > edges.xmax) {
    y2 = (edges.xmax - x1) * (y2 - y1) / (x2 - x1) + y1;
    x2 = edges.xmax;
  }
  if (y2 < edges.ymin) {
    x2 = (edges.ymin - y1) * (x2 - x1) / (y2 - y1) + x1;
    y2 = edges.ymin;
  }
  if (y2 > edges.ymax) {
    x2 = (edges.ymax - y1) * (x2 - x1) / (y2 - y1) + x1;
    y2 = edges.ymax;
  }
  platform::machine().graphics().line(x1, y1, x2, y2);
}

// Whether (x1, y1) lies no farther from the origin than (x2, y2), where
// double precision is finer.
bool FirstNearer(double x1, double y1, double x2, double y2) {
  return std::max(std::abs(x1), std::abs(y1)) <= std::max(std::abs(x2), std::abs(y2));
}

// Far segments cut edge by edge, each cut point worked from the two given
// ends exactly (exact_crossing.h), never from a distance along the segment,
// whose rounding near 1 would move the cut by pixels once the ends lie far.
void CutFarAndDraw(float x1, float y1, float x2, float y2, const Edges<double>& edges) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (x2 < edges.xmin || x1 > edges.xmax) return;
  platform::Corner from{x1, y1};
  platform::Corner to{x2, y2};
  if (x1 != x2) {
    if (x1 < edges.xmin) from = {edges.xmin, YAtX(x1, y1, x2, y2, edges.xmin)};
    if (x2 > edges.xmax) to = {edges.xmax, YAtX(x1, y1, x2, y2, edges.xmax)};
  }
  const bool rising = from.y > to.y;
  platform::Corner& low = rising ? to : from;
  platform::Corner& high = rising ? from : to;
  if (high.y < edges.ymin || low.y > edges.ymax) return;
  if (y1 != y2) {
    const auto on_line = [&](double y) {
      return std::clamp(XAtY(x1, y1, x2, y2, y), edges.xmin, edges.xmax);
    };
    if (low.y < edges.ymin) low = {on_line(edges.ymin), edges.ymin};
    if (high.y > edges.ymax) high = {on_line(edges.ymax), edges.ymax};
  }
  platform::machine().graphics().line(from.x, from.y, to.x, to.y);
}

// Up to here single precision keeps a cut point within a small fraction of
// a pixel of the exact one; past it, far ends would bend the segment.
constexpr float kSingleReach = 0x1p16f;

}  // namespace

void ClippedLine(float x1, float y1, float x2, float y2) {
  for (const float value : {x1, y1, x2, y2}) {
    if (!std::isfinite(value)) return;
  }
  const platform::PixelRect clip = platform::machine().graphics().clip();
  const Edges<double> edges{static_cast<double>(clip.x1), static_cast<double>(clip.x2),
                            static_cast<double>(clip.y1), static_cast<double>(clip.y2)};
  if (clip.x1 > clip.x2) return;
  const bool single =
      std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) <= kSingleReach;
  if (!single) {
    CutFarAndDraw(x1, y1, x2, y2, edges);
    return;
  }
  // The old steps drew a stray point for some segments wholly outside and
  // divided by zero for others; for every segment that shows, they are kept.
  const bool shows = FirstNearer(x1, y1, x2, y2) ? Leaving(x1, y1, x2, y2, edges).has_value()
                                                 : Leaving(x2, y2, x1, y1, edges).has_value();
  if (!shows) return;
  CutAndDraw(x1, y1, x2, y2,
             Edges<float>{static_cast<float>(clip.x1), static_cast<float>(clip.x2),
                          static_cast<float>(clip.y1), static_cast<float>(clip.y2)});
}

}  // namespace kalvent::toolkit
