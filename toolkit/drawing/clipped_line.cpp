#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/graphics/segment_clip.h"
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

// The same cut points in double precision, both worked from the end nearer
// the origin: a far end then costs no precision, whether the near one lies
// inside the clip or outside it. Worked from the far end, the cut beside a
// near end outside could miss by pixels, or not move off that end at all.
void CutFarAndDraw(double x1, double y1, double x2, double y2, const Edges<double>& edges) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const bool first_nearer = FirstNearer(x1, y1, x2, y2);
  const platform::Corner near = first_nearer ? platform::Corner{x1, y1} : platform::Corner{x2, y2};
  const platform::Corner far = first_nearer ? platform::Corner{x2, y2} : platform::Corner{x1, y1};
  const double dx = far.x - near.x;
  const double dy = far.y - near.y;
  double low = 0;
  double high = 1;
  if (!platform::NarrowToRectangle(near.x, near.y, dx, dy, edges.xmin, edges.ymin, edges.xmax,
                                   edges.ymax, low, high)) {
    return;
  }
  // An end inside stays exactly where it is.
  const platform::Corner near_cut =
      low > 0 ? platform::Corner{near.x + low * dx, near.y + low * dy} : near;
  const platform::Corner far_cut =
      high < 1 ? platform::Corner{near.x + high * dx, near.y + high * dy} : far;
  const platform::Corner from = first_nearer ? near_cut : far_cut;
  const platform::Corner to = first_nearer ? far_cut : near_cut;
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
  // The old steps drew a stray point for some segments wholly outside and
  // divided by zero for others; for every segment that shows, they are kept.
  // Asked from the end nearer the origin, a short visible part of a long
  // segment is not lost in the rounding of distances along it near 1.
  const bool shows = FirstNearer(x1, y1, x2, y2) ? Leaving(x1, y1, x2, y2, edges).has_value()
                                                 : Leaving(x2, y2, x1, y1, edges).has_value();
  if (clip.x1 > clip.x2 || !shows) return;
  const bool single =
      std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) <= kSingleReach;
  if (single) {
    CutAndDraw(x1, y1, x2, y2,
               Edges<float>{static_cast<float>(clip.x1), static_cast<float>(clip.x2),
                            static_cast<float>(clip.y1), static_cast<float>(clip.y2)});
  } else {
    CutFarAndDraw(x1, y1, x2, y2, edges);
  }
}

}  // namespace kalvent::toolkit
