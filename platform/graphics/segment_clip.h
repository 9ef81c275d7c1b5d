// Segments cut to a rectangle in double precision, the parameter range
// narrowed edge by edge: for the graphics screen's lines and the toolkit's.
#pragma once

#include <algorithm>
#include <optional>

namespace kalvent::platform {

// Narrows [low, high], parameters t of the points (x, y) + t (dx, dy), to
// those inside the rectangle, its edges included; false when none is.
inline bool NarrowToRectangle(double x, double y, double dx, double dy, double left, double top,
                              double right, double bottom, double& low, double& high) {
  const auto narrow = [&](double towards, double room) {
    // room >= 0 while the point at parameter 0 is on the inner side.
    if (towards == 0) return room >= 0;
    const double t = room / towards;
    if (towards < 0) {
      low = std::max(low, t);
    } else {
      high = std::min(high, t);
    }
    return low <= high;
  };
  return narrow(-dx, x - left) && narrow(dx, right - x) && narrow(-dy, y - top) &&
         narrow(dy, bottom - y);
}

// How far along the segment from (x1, y1) toward (x2, y2) it leaves the
// rectangle (1 when it ends inside), or nothing when no part is inside.
inline std::optional<double> Leaving(double x1, double y1, double x2, double y2, double left,
                                     double top, double right, double bottom) {
  double low = 0;
  double high = 1;
  if (NarrowToRectangle(x1, y1, x2 - x1, y2 - y1, left, top, right, bottom, low, high)) return high;
  return std::nullopt;
}

// The segment cut to the rectangle in double precision, or false when no
// part of it is inside. Each end is moved from the other one, so a far end
// costs no precision when the other lies near.
inline bool CutSegment(double& x1, double& y1, double& x2, double& y2, double left, double top,
                       double right, double bottom) {
  const std::optional<double> forward = Leaving(x1, y1, x2, y2, left, top, right, bottom);
  const std::optional<double> backward = Leaving(x2, y2, x1, y1, left, top, right, bottom);
  if (!forward || !backward) return false;
  const double from_x1 = x1;
  const double from_y1 = y1;
  if (*backward < 1) {
    x1 = x2 + *backward * (x1 - x2);
    y1 = y2 + *backward * (y1 - y2);
  }
  if (*forward < 1) {
    x2 = from_x1 + *forward * (x2 - from_x1);
    y2 = from_y1 + *forward * (y2 - from_y1);
  }
  return true;
}

}  // namespace kalvent::platform
