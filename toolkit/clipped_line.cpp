#include <algorithm>
#include <utility>

#include "platform/machine.h"
#include "toolkit/line_drawing.h"

namespace kalvent::toolkit {

namespace {

struct Edges {
  float xmin, xmax, ymin, ymax;
};

// Whether any point of the segment lies in the rectangle (its edges
// included): the segment's parameter range is narrowed edge by edge.
bool HasVisiblePart(float x1, float y1, float x2, float y2, const Edges& edges) {
  double low = 0.0;
  double high = 1.0;
  const double dx = double{x2} - x1;
  const double dy = double{y2} - y1;
  const auto narrow = [&](double towards, double room) {
    // room >= 0 while the point at parameter 0 is on the inner side.
    if (towards == 0.0) return room >= 0.0;
    const double t = room / towards;
    if (towards < 0.0) {
      low = std::max(low, t);
    } else {
      high = std::min(high, t);
    }
    return low <= high;
  };
  return narrow(-dx, x1 - double{edges.xmin}) && narrow(dx, double{edges.xmax} - x1) &&
         narrow(-dy, y1 - double{edges.ymin}) && narrow(dy, double{edges.ymax} - y1);
}

}  // namespace

void ClippedLine(float x1, float y1, float x2, float y2) {
  auto& screen = platform::machine().graphics();
  const platform::PixelRect clip = screen.clip();
  const Edges edges{static_cast<float>(clip.x1), static_cast<float>(clip.x2),
                    static_cast<float>(clip.y1), static_cast<float>(clip.y2)};
  // The old steps drew a stray point for some segments wholly outside and
  // divided by zero for others; for every segment that shows, they are kept.
  if (clip.x1 > clip.x2 || !HasVisiblePart(x1, y1, x2, y2, edges)) return;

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
  screen.line(x1, y1, x2, y2);
}

}  // namespace kalvent::toolkit
