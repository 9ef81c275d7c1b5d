#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/graphics/segment_clip.h"
#include "platform/machine.h"
#include "toolkit/line_drawing.h"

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

// The same cut points in double precision, each end moved from the other
// one, so that a far end costs no precision when the other lies near.
void CutFarAndDraw(double x1, double y1, double x2, double y2, const Edges<double>& edges) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // An end inside stays exactly where it is.
  const double forward = Leaving(x1, y1, x2, y2, edges).value_or(1);
  const double backward = Leaving(x2, y2, x1, y1, edges).value_or(1);
  const double from_x = backward < 1 ? x2 + backward * (x1 - x2) : x1;
  const double from_y = backward < 1 ? y2 + backward * (y1 - y2) : y1;
  const double to_x = forward < 1 ? x1 + forward * (x2 - x1) : x2;
  const double to_y = forward < 1 ? y1 + forward * (y2 - y1) : y2;
  platform::machine().graphics().line(from_x, from_y, to_x, to_y);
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
  if (clip.x1 > clip.x2 || !Leaving(x1, y1, x2, y2, edges)) return;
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
