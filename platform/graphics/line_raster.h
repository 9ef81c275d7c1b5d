// The pixels of a line between two whole-number points, as the Bresenham
// loop sets them step by step, with any step reached in closed form: a line
// of any length costs only its steps inside a rectangle. Private to the
// graphics screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/graphics/segment_clip.h"
#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

__extension__ typedef __int128 Wide;

// Ends this far from the origin are drawn exactly: the closed forms below
// then stay inside 128 bits and the loop's error term inside 64.
inline constexpr double kExactReach = 0x1p52;

// Where a line or polygon reaching past kExactReach is cut before it is
// rounded: so far out that rounding the cut ends moves the part on the
// screen by no measurable amount, and the cut edges never show.
inline constexpr double kCutReach = 0x1p51;

inline Wide FloorDivide(Wide a, Wide b) {  // b > 0
  const Wide q = a / b;
  return q * b > a ? q - 1 : q;
}

inline Wide CeilDivide(Wide a, Wide b) { return -FloorDivide(-a, b); }

class LineRaster {
 public:
  // Steps `first` to `last` (from 0, inclusive).
  struct Span {
    std::int64_t first, last;
  };

  // Both ends within kExactReach.
  LineRaster(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
      : x1_(x1), y1_(y1), y2_(y2) {
    // Along the longer axis; on a tie the minor coordinate waits.
    const std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    const std::int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    x_major_ = dx >= dy;
    major_ = x_major_ ? dx : dy;
    minor_ = x_major_ ? dy : dx;
    step_x_ = x1 < x2 ? 1 : -1;
    step_y_ = y1 < y2 ? 1 : -1;
  }

  std::int64_t y1() const { return y1_; }
  std::int64_t y2() const { return y2_; }

  // The steps whose pixels lie in the rectangle: one run, as both
  // coordinates move one way only.
  std::optional<Span> inside(const PixelRect& rect) const {
    if (rect.x1 > rect.x2 || rect.y1 > rect.y2) return std::nullopt;
    const auto [a_low, a_high] = offsets(x_major_ ? rect.x1 : rect.y1, x_major_ ? rect.x2 : rect.y2,
                                         x_major_ ? x1_ : y1_, x_major_ ? step_x_ : step_y_);
    const auto [k_low, k_high] = offsets(x_major_ ? rect.y1 : rect.x1, x_major_ ? rect.y2 : rect.x2,
                                         x_major_ ? y1_ : x1_, x_major_ ? step_y_ : step_x_);
    Wide first = std::max<Wide>(a_low, 0);
    Wide last = std::min<Wide>(a_high, major_);
    if (minor_ == 0) {
      if (k_low > 0 || k_high < 0) return std::nullopt;
    } else {
      first = std::max(first, first_at_least(k_low));
      last = std::min(last, last_at_most(k_high));
    }
    if (first > last) return std::nullopt;
    return Span{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
  }

  // plot(x, y) for every step of the span, in order.
  template <typename Plot>
  void walk(Span span, Plot&& plot) const {
    const Wide k = minor_steps(span.first);
    std::int64_t error = static_cast<std::int64_t>(2 * Wide{minor_} * (span.first + 1) - major_ -
                                                   2 * Wide{major_} * k);
    std::int64_t a = (x_major_ ? x1_ : y1_) + (x_major_ ? step_x_ : step_y_) * span.first;
    std::int64_t b =
        (x_major_ ? y1_ : x1_) + (x_major_ ? step_y_ : step_x_) * static_cast<std::int64_t>(k);
    const int step_a = x_major_ ? step_x_ : step_y_;
    const int step_b = x_major_ ? step_y_ : step_x_;
    for (std::int64_t i = span.first; i <= span.last; ++i) {
      if (x_major_) {
        plot(a, b);
      } else {
        plot(b, a);
      }
      if (error > 0) {
        b += step_b;
        error -= 2 * major_;
      }
      error += 2 * minor_;
      a += step_a;
    }
  }

  // Where the line passes between `row` and the next row down, for a row
  // from the upper end's to the one above the lower end's: the x of the last
  // pixel in `row` when it runs down, of the first when it runs up, which is
  // where its path of pixel centres crosses just below the row's centre.
  std::int64_t crossing(std::int64_t row) const {
    const bool down = y2_ > y1_;
    const std::int64_t rows = down ? row - y1_ : y1_ - row;
    if (!x_major_) return x1_ + step_x_ * static_cast<std::int64_t>(minor_steps(rows));
    const Wide step = down ? last_at_most(rows) : first_at_least(rows);
    return x1_ + step_x_ * static_cast<std::int64_t>(step);
  }

 private:
  // The run of step counts that keeps a coordinate moving by `step` from
  // `start` inside [low, high].
  static std::pair<Wide, Wide> offsets(Wide low, Wide high, Wide start, int step) {
    if (step > 0) return {low - start, high - start};
    return {start - high, start - low};
  }

  // Minor steps taken before step i: the minor offset rounded halves down.
  Wide minor_steps(Wide i) const {
    if (major_ == 0) return 0;
    return FloorDivide(2 * Wide{minor_} * i + major_ - 1, 2 * Wide{major_});
  }
  // The first step with at least k minor steps, and the last with at most k.
  Wide first_at_least(Wide k) const {
    return CeilDivide(2 * Wide{major_} * k - major_ + 1, 2 * Wide{minor_});
  }
  Wide last_at_most(Wide k) const {
    return FloorDivide(2 * Wide{major_} * k + major_, 2 * Wide{minor_});
  }

  std::int64_t x1_, y1_, y2_;
  bool x_major_;
  std::int64_t major_, minor_;
  int step_x_, step_y_;
};

// A coordinate as the line drawing rounds it: halves to the even neighbour.
inline double Rounded(double value) { return std::nearbyint(value); }

inline bool WithinExactReach(double rounded) { return std::abs(rounded) <= kExactReach; }

// The raster of the line between the points after rounding, or nothing for
// a coordinate that is not a number or infinite. A line reaching past
// kExactReach is first cut to kCutReach, in double precision.
inline std::optional<LineRaster> RasterOf(double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
    return std::nullopt;
  }
  double reach = kExactReach;
  if (!WithinExactReach(Rounded(x1)) || !WithinExactReach(Rounded(y1)) ||
      !WithinExactReach(Rounded(x2)) || !WithinExactReach(Rounded(y2))) {
    if (!CutSegment(x1, y1, x2, y2, -kCutReach, -kCutReach, kCutReach, kCutReach)) {
      return std::nullopt;
    }
    reach = kCutReach;
  }
  // A cut far out keeps the error of its arithmetic: a coordinate near
  // DBL_MAX may come back past the cut, and is held at it. Uncut ends stay
  // as they are, up to kExactReach: holding them at the cut would bend the
  // line.
  const auto whole = [reach](double value) {
    return static_cast<std::int64_t>(std::clamp(Rounded(value), -reach, reach));
  };
  return LineRaster(whole(x1), whole(y1), whole(x2), whole(y2));
}

}  // namespace kalvent::platform
