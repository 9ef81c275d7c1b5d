// The line routines with coordinates of every kind (near, far, huge, not a
// number, infinite) under clips given either way round. Each is held to a
// model worked out here, in long double from the unclipped segment:
// - ClippedLine sets the line between the rounded points where the segment
//   meets the clip, exactly;
// - AnimatedLine sets, piece by piece, the lines between the rounded points
//   at whole distances 1, 2, ... from the start, and pauses for every piece
//   that shows;
// - ThickLine paints inside its band and fills what lies well inside it;
// - the screen's own line sets the pixels of the line between its rounded
//   ends (line_model.h).
// Where single or double precision leaves a rounding open, either way is
// taken; nothing outside the clip changes, and a coordinate that is not a
// number or is infinite draws nothing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "line_model.h"
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace {

using namespace kalvent;
using fuzzing::Clip;
using fuzzing::PixelModel;
using Real = long double;

struct Point {
  float x, y;
};

struct Exact {
  Real x, y;
};

Real Reach(Real x, Real y) { return std::max(std::abs(x), std::abs(y)); }
Real Reach(Point p) { return Reach(p.x, p.y); }

// Single precision keeps the old steps for ends this near.
constexpr Real kSingleReach = 0x1p16L;

// A coordinate of one of the kinds the routines must take.
float Coordinate(fuzzing::FuzzBytes& in, int extent) {
  const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            0x1p16f,
                            std::nextafter(0x1p16f, 0x1p17f),
                            -0x1p16f,
                            1e30f,
                            -0.0f,
                            0.5f};
  const int kind = in.byte() % 10;
  if (kind < 5) {
    // Near the screen, in sixteenths: halves and quarters round both ways.
    return static_cast<float>(in.in_range(-80, extent + 80)) +
           static_cast<float>(in.byte() % 16) / 16.0f;
  }
  if (kind == 5) return static_cast<float>(in.in_range(-32768, 32767) * (1 << (in.byte() % 10)));
  if (kind == 6) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | in.byte();
    return std::bit_cast<float>(bits);
  }
  if (kind == 7) return kSpecial[in.byte() % std::size(kSpecial)];
  const float sign = in.byte() % 2 == 0 ? 1.0f : -1.0f;
  return sign * std::pow(10.0f, static_cast<float>(in.in_range(5, 38))) *
         (1.0f + static_cast<float>(in.byte()) / 256.0f);
}

// Two ends: independent, one far along a direction from a near one, or both
// far on either side of a point of the screen.
void Ends(fuzzing::FuzzBytes& in, int height, Point& p1, Point& p2) {
  const int kind = in.byte() % 8;
  if (kind < 5) {
    p1 = {Coordinate(in, 640), Coordinate(in, height)};
    p2 = {Coordinate(in, 640), Coordinate(in, height)};
    return;
  }
  const Point through = {
      static_cast<float>(in.in_range(-20, 660)) + 0.25f * (in.byte() % 4),
      static_cast<float>(in.in_range(-20, height + 20)) + 0.25f * (in.byte() % 4)};
  const float dx = static_cast<float>(in.in_range(-64, 64));
  const float dy = static_cast<float>(in.in_range(-64, 64));
  const float far = std::ldexp(1.0f, in.in_range(4, 120));
  if (kind < 7) {
    p1 = through;
    p2 = {through.x + far * dx, through.y + far * dy};
  } else {
    const float back = std::ldexp(1.0f, in.in_range(4, 120));
    p1 = {through.x - back * dx, through.y - back * dy};
    p2 = {through.x + far * dx, through.y + far * dy};
  }
  if (in.byte() % 2 == 0) std::swap(p1, p2);
}

bool Finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

std::vector<std::uint8_t> Pixels(const platform::GraphicsScreen& screen) {
  return {screen.pixels().begin(), screen.pixels().end()};
}

// The pixels that changed, in the screen's order. Scans of the whole screen
// stay out of the coverage counts, which they would only slow.
__attribute__((no_sanitize("coverage"))) std::vector<fuzzing::Pixel> Changed(
    const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  std::vector<fuzzing::Pixel> changed;
  const std::uint8_t* was = before.data();
  const std::uint8_t* is = after.data();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (is[i] != was[i]) {
      changed.push_back({static_cast<std::int64_t>(i % fuzzing::kScreenWidth),
                         static_cast<std::int64_t>(i / fuzzing::kScreenWidth)});
    }
  }
  return changed;
}

[[noreturn]] void Mismatch(const char* routine, Point p1, Point p2, const std::string& what) {
  std::fprintf(stderr, "%s (%.9g, %.9g) to (%.9g, %.9g): %s\n", routine, p1.x, p1.y, p2.x, p2.y,
               what.c_str());
  fuzzing::finding("a line routine set other pixels than its model");
}

// Where [0, 1] along from + t (to - from) lies inside the rectangle; false
// when no part does.
bool Narrow(Exact from, Exact to, Real left, Real top, Real right, Real bottom, Real& low,
            Real& high) {
  low = 0;
  high = 1;
  const auto narrow = [&](Real towards, Real room) {
    if (towards == 0) return room >= 0;
    const Real t = room / towards;
    if (towards < 0) {
      low = std::max(low, t);
    } else {
      high = std::min(high, t);
    }
    return low <= high;
  };
  const Real dx = to.x - from.x, dy = to.y - from.y;
  return narrow(-dx, from.x - left) && narrow(dx, right - from.x) && narrow(-dy, from.y - top) &&
         narrow(dy, bottom - from.y);
}

// Whole numbers within `error` of the value: one, or two across a half.
std::pair<std::int64_t, std::int64_t> Roundings(Real value, Real error) {
  return {static_cast<std::int64_t>(std::nearbyint(value - error)),
          static_cast<std::int64_t>(std::nearbyint(value + error))};
}

// Pixels within `margin` (and a pixel) of the line through a and b, between
// them and `margin` past them; those well inside both must be set when the
// margin is small enough to tell.
void Band(PixelModel& model, Exact a, Exact b, Real margin, const Clip& clip) {
  const bool x_major = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  const Real a1 = x_major ? a.x : a.y, a2 = x_major ? b.x : b.y;
  const Real b1 = x_major ? a.y : a.x, b2 = x_major ? b.y : b.x;
  const Real slope = a2 == a1 ? 0 : (b2 - b1) / (a2 - a1);
  const Real lo =
      std::max<Real>(std::ceil(std::min(a1, a2) - margin - 1), x_major ? clip.x1 : clip.y1);
  const Real hi =
      std::min<Real>(std::floor(std::max(a1, a2) + margin + 1), x_major ? clip.x2 : clip.y2);
  for (Real s = lo; s <= hi; s += 1) {
    const Real m = a2 == a1 ? (b1 + b2) / 2 : b1 + (s - a1) * slope;
    const Real spread = margin + 1 + (a2 == a1 ? std::abs(b2 - b1) / 2 : 0);
    const auto low = static_cast<std::int64_t>(std::max<Real>(std::ceil(m - spread), -1e6L));
    const auto high = static_cast<std::int64_t>(std::min<Real>(std::floor(m + spread), 1e6L));
    const bool interior = s >= std::min(a1, a2) + margin + 1 && s <= std::max(a1, a2) - margin - 1;
    const bool inside =
        x_major ? low >= clip.y1 && high <= clip.y2 : low >= clip.x1 && high <= clip.x2;
    const auto at = static_cast<std::int64_t>(s);
    if (x_major) {
      model.box(at, std::max(low, clip.y1), at, std::min(high, clip.y2),
                interior && inside && margin <= 2);
    } else {
      model.box(std::max(low, clip.x1), at, std::min(high, clip.x2), at,
                interior && inside && margin <= 2);
    }
  }
}

void CheckClippedLine(Point p1, Point p2, const Clip& clip, const std::vector<std::uint8_t>& before,
                      const std::vector<std::uint8_t>& after, int colour, int height) {
  const std::vector<fuzzing::Pixel> changed = Changed(before, after);
  if (!Finite({p1.x, p1.y, p2.x, p2.y}) || clip.empty()) {
    if (!changed.empty()) Mismatch("ClippedLine", p1, p2, "drew where nothing shows");
    return;
  }
  // The line is drawn from its left end.
  const Point first = p1.x > p2.x ? p2 : p1;
  const Point second = p1.x > p2.x ? p1 : p2;
  // Single precision errs with the size of the numbers, and most where a cut
  // on one edge is carried to the other across a steep or a shallow slope.
  const Real dx = static_cast<Real>(second.x) - first.x;
  const Real dy = static_cast<Real>(second.y) - first.y;
  const Real ratio = dx == 0 || dy == 0
                         ? 0
                         : std::min<Real>(std::max(std::abs(dx / dy), std::abs(dy / dx)), 0x1p30L);
  const Real reach = std::max(Reach(p1), Reach(p2));
  const bool single = reach <= kSingleReach;
  const bool first_nearer = Reach(first) <= Reach(second);
  const Exact near = first_nearer ? Exact{first.x, first.y} : Exact{second.x, second.y};
  const Exact far = first_nearer ? Exact{second.x, second.y} : Exact{first.x, first.y};
  const Real cut_error = single ? 0x1p-18L * (reach + 1024) * (1 + ratio)
                                : 0x1p-48L * (std::min(Reach(first), Reach(second)) + 4096);
  // An end inside the clip is drawn from as it stands.
  const auto inside = [&](Point p) {
    return p.x >= clip.x1 && p.x <= clip.x2 && p.y >= clip.y1 && p.y <= clip.y2;
  };
  const Real first_error = inside(first) ? 0 : cut_error;
  const Real second_error = inside(second) ? 0 : cut_error;
  const Real error = std::max(first_error, second_error);
  Real low = 0, high = 1;
  const auto cut = [&](Real grow) {
    return Narrow(near, far, clip.x1 - grow, clip.y1 - grow, clip.x2 + grow, clip.y2 + grow, low,
                  high);
  };
  const auto along = [&](Real t) {
    if (t == 0) return near;
    if (t == 1) return far;
    return Exact{near.x + t * (far.x - near.x), near.y + t * (far.y - near.y)};
  };
  if (!cut(error)) {
    if (!changed.empty()) Mismatch("ClippedLine", p1, p2, "drew a segment that misses the clip");
    return;
  }
  const bool grazing = !cut(-error);
  PixelModel band(height);
  if (grazing || error >= 0.5L) {
    cut(error);
    Band(band, along(low), along(high), error, clip);
    if (const auto wrong = band.check(before, after, colour))
      Mismatch("ClippedLine", p1, p2, *wrong);
    return;
  }
  cut(0);
  const Exact a = along(first_nearer ? low : high);
  const Exact b = along(first_nearer ? high : low);
  const auto [ax1, ax2] = Roundings(a.x, first_error);
  const auto [ay1, ay2] = Roundings(a.y, first_error);
  const auto [bx1, bx2] = Roundings(b.x, second_error);
  const auto [by1, by2] = Roundings(b.y, second_error);
  for (std::int64_t ax = ax1; ax <= ax2; ++ax) {
    for (std::int64_t ay = ay1; ay <= ay2; ++ay) {
      for (std::int64_t bx = bx1; bx <= bx2; ++bx) {
        for (std::int64_t by = by1; by <= by2; ++by) {
          std::vector<fuzzing::Pixel> pixels;
          fuzzing::RasterPixels(ax, ay, bx, by, clip, [&](std::int64_t x, std::int64_t y) {
            if (before[static_cast<std::size_t>(y * fuzzing::kScreenWidth + x)] != colour) {
              pixels.push_back({x, y});
            }
          });
          std::sort(pixels.begin(), pixels.end(), [](const auto& l, const auto& r) {
            return l.y != r.y ? l.y < r.y : l.x < r.x;
          });
          if (pixels == changed) {
            for (const auto& p : changed) {
              if (after[static_cast<std::size_t>(p.y * fuzzing::kScreenWidth + p.x)] != colour)
                Mismatch("ClippedLine", p1, p2, "a pixel not in the current colour");
            }
            return;
          }
        }
      }
    }
  }
  char what[200];
  std::snprintf(what, sizeof what,
                "%zu pixels set; the model cuts at (%.6Lf, %.6Lf) and (%.6Lf, %.6Lf), error %.3Lg",
                changed.size(), a.x, a.y, b.x, b.y, error);
  Mismatch("ClippedLine", p1, p2, what);
}

// Candidates for the rounded point at distance s: a box of pixels.
struct Candidates {
  std::int64_t x1, y1, x2, y2;
};

void CheckAnimatedLine(Point p1, Point p2, const Clip& clip,
                       const std::vector<std::uint8_t>& before,
                       const std::vector<std::uint8_t>& after, int colour, int height, int pauses,
                       int tones, bool key_waiting, bool key_left) {
  const auto fail = [&](const std::string& what) { Mismatch("AnimatedLine", p1, p2, what); };
  const bool finite = Finite({p1.x, p1.y, p2.x, p2.y});
  const Real dx = static_cast<Real>(p2.x) - p1.x, dy = static_cast<Real>(p2.y) - p1.y;
  const Real length = finite ? std::hypot(dx, dy) : 0;
  const bool single = finite && std::max(Reach(p1), Reach(p2)) <= kSingleReach;
  const Real length_error = single ? length * 0x1p-20L + 0x1p-20L : length * 0x1p-48L;
  // Points at distances 1 .. count; the last one only when the length holds it.
  const Real fewest = std::floor(length - length_error);
  const Real most = std::floor(length + length_error);
  if (!finite || most < 2 || clip.empty()) {
    if (!Changed(before, after).empty()) fail("drew where nothing shows");
    if (pauses != 0) fail("paused for a line that shows nothing");
    return;
  }
  const Exact start{p1.x, p1.y};
  // The old direction: the arc tangent, and for a segment running left 180
  // of the degrees of a factor slightly below pi / 180, which turns it a
  // little. Level and upright segments run true.
  Exact unit{dx / length, dy / length};
  if (dx < 0 && dy != 0) {
    const Real turned = std::atan(dy / dx) + 180 * static_cast<Real>(toolkit::kDegree);
    unit = {std::cos(turned), std::sin(turned)};
  }
  const Real start_reach = Reach(start.x, start.y);
  const auto error_at = [&](Real s) {
    return single ? s * 0x1p-20L + (start_reach + s) * 0x1p-22L + 0x1p-30L
                  : s * 0x1p-48L + (start_reach + s) * 0x1p-50L + 0x1p-40L;
  };
  // Pieces far from a far start: double precision cannot place them.
  if (error_at(most) > 64) return;
  // Only the points near the clip matter.
  Real low = 0, high = 1;
  const Exact end{start.x + unit.x * most, start.y + unit.y * most};
  const Real margin = 4 + error_at(most);
  if (!Narrow(start, end, clip.x1 - margin, clip.y1 - margin, clip.x2 + margin, clip.y2 + margin,
              low, high)) {
    if (!Changed(before, after).empty()) fail("drew a line that misses the clip");
    if (pauses != 0) fail("paused for a line that misses the clip");
    return;
  }
  const Real first = std::max<Real>(1, std::floor(low * most) - 1);
  const Real last = std::min(most, std::ceil(high * most) + 1);
  const auto candidates = [&](Real s) {
    const Real error = error_at(s);
    const auto [x1, x2] = Roundings(start.x + s * unit.x, error);
    const auto [y1, y2] = Roundings(start.y + s * unit.y, error);
    return std::pair{Candidates{x1, y1, x2, y2}, error};
  };
  if (last - first > 4000) fail("the model found too many pieces near the clip");
  PixelModel model(height);
  int shown_fewest = 0, shown_most = 0, toned_fewest = 0, toned_most = 0;
  for (Real s = first; s <= last - 1; s += 1) {
    const auto [from, from_error] = candidates(s);
    const auto [to, to_error] = candidates(s + 1);
    const bool certain_piece = s + 1 <= fewest;
    const Clip reach{std::min(from.x1, to.x1), std::min(from.y1, to.y1), std::max(from.x2, to.x2),
                     std::max(from.y2, to.y2)};
    // The piece sets the line between the two rounded points.
    bool sure = certain_piece;
    bool maybe = false;
    const auto pairs = (from.x2 - from.x1 + 1) * (from.y2 - from.y1 + 1) * (to.x2 - to.x1 + 1) *
                       (to.y2 - to.y1 + 1);
    if (pairs <= 16) {
      for (std::int64_t ax = from.x1; ax <= from.x2; ++ax) {
        for (std::int64_t ay = from.y1; ay <= from.y2; ++ay) {
          for (std::int64_t bx = to.x1; bx <= to.x2; ++bx) {
            for (std::int64_t by = to.y1; by <= to.y2; ++by) {
              bool any = false;
              fuzzing::RasterPixels(ax, ay, bx, by, clip, [&](std::int64_t x, std::int64_t y) {
                model.box(x, y, x, y, false);
                any = true;
              });
              maybe = maybe || any;
              sure = sure && any;
            }
          }
        }
      }
    } else {
      model.box(std::max(reach.x1, clip.x1), std::max(reach.y1, clip.y1),
                std::min(reach.x2, clip.x2), std::min(reach.y2, clip.y2), false);
      maybe =
          !(reach.x2 < clip.x1 || reach.x1 > clip.x2 || reach.y2 < clip.y1 || reach.y1 > clip.y2);
      sure = false;
    }
    // Both rounded points are pixels of the piece.
    for (const auto& [box, error] : {std::pair{from, from_error}, std::pair{to, to_error}}) {
      const bool inside =
          box.x1 >= clip.x1 && box.x2 <= clip.x2 && box.y1 >= clip.y1 && box.y2 <= clip.y2;
      if (inside && certain_piece && error <= 2) model.box(box.x1, box.y1, box.x2, box.y2, true);
    }
    shown_fewest += sure ? 1 : 0;
    shown_most += maybe ? 1 : 0;
    if (std::fmod(s, 20) == 0) {
      toned_fewest += sure ? 1 : 0;
      toned_most += maybe ? 1 : 0;
    }
  }
  if (const auto wrong = model.check(before, after, colour)) fail(*wrong);
  // Past 2^52 a piece's distance no longer counts on by one in double
  // precision: pieces repeat, and so do their pauses and tones.
  if (last >= 0x1p52L) return;
  char what[160];
  if (key_waiting) {
    // The first piece that shows takes the key; no pause or tone after it.
    if (pauses > 1 || (shown_fewest > 0 && pauses != 1) || (shown_most == 0 && pauses != 0)) {
      std::snprintf(what, sizeof what, "%d pauses with a key waiting, %d to %d pieces show", pauses,
                    shown_fewest, shown_most);
      fail(what);
    }
    if (key_left != (pauses == 0)) fail("the key was taken without a pause, or left after one");
    if (tones > 1) fail("tones after the key was taken");
    return;
  }
  if (pauses < shown_fewest || pauses > shown_most) {
    std::snprintf(what, sizeof what, "%d pauses, %d to %d pieces show", pauses, shown_fewest,
                  shown_most);
    fail(what);
  }
  if (tones < toned_fewest || tones > toned_most) {
    std::snprintf(what, sizeof what, "%d tones, %d to %d twentieth pieces show", tones,
                  toned_fewest, toned_most);
    fail(what);
  }
}

// The part of a band well inside it: nearer the segment than `across`,
// farther than `along` from both ends.
struct WellInside {
  double x1, y1, dx, dy, length, across, along;
};

// The first pixel of the rectangle well inside the band that is not in the
// colour; a scan the coverage counts need not see.
__attribute__((no_sanitize("coverage"))) std::optional<fuzzing::Pixel> UnsetInside(
    const WellInside& band, const std::vector<std::uint8_t>& after, int colour,
    const Clip& rectangle) {
  for (std::int64_t y = rectangle.y1; y <= rectangle.y2; ++y) {
    for (std::int64_t x = rectangle.x1; x <= rectangle.x2; ++x) {
      const double rx = static_cast<double>(x) - band.x1, ry = static_cast<double>(y) - band.y1;
      const double across = std::abs(rx * band.dy - ry * band.dx) / band.length;
      const double along = (rx * band.dx + ry * band.dy) / band.length;
      if (across < band.across && along > band.along && along < band.length - band.along &&
          after.data()[y * fuzzing::kScreenWidth + x] != colour) {
        return fuzzing::Pixel{x, y};
      }
    }
  }
  return std::nullopt;
}

void CheckThickLine(Point p1, Point p2, float width, const Clip& clip,
                    const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                    int colour) {
  const auto fail = [&](const std::string& what) { Mismatch("ThickLine", p1, p2, what); };
  const std::vector<fuzzing::Pixel> changed = Changed(before, after);
  if (!Finite({p1.x, p1.y, p2.x, p2.y, width}) || clip.empty()) {
    if (!changed.empty()) fail("drew where nothing shows");
    return;
  }
  const Real dx = static_cast<Real>(p2.x) - p1.x, dy = static_cast<Real>(p2.y) - p1.y;
  const Real length = std::hypot(dx, dy);
  const Real half = std::abs(static_cast<Real>(width)) / 2;
  const bool single =
      std::max({Reach(p1), Reach(p2), std::abs(static_cast<Real>(width))}) <= kSingleReach;
  // The corners' rounding and that of the outline's rasters, then precision.
  const Real slack = 1.25L + (single ? (std::max(Reach(p1), Reach(p2)) + half) * 0x1p-19L
                                     : (std::min(Reach(p1), Reach(p2)) + half + 1024) * 0x1p-47L);
  // The corners stand 90 of those degrees off the direction, slightly less
  // than square: moved along the segment by up to 1.2e-6 of the half width.
  const Real slack_along = slack + half * 0x1p-19L;
  // Measured from the nearer end, along the segment away from it.
  const bool first_nearer = Reach(p1) <= Reach(p2);
  const Point near = first_nearer ? p1 : p2;
  const Real ux = first_nearer ? dx : -dx, uy = first_nearer ? dy : -dy;
  const auto place = [&](Real x, Real y, Real& across, Real& along) {
    if (length == 0) {
      across = std::hypot(x - near.x, y - near.y);
      along = 0;
      return;
    }
    across = std::abs((x - near.x) * uy - (y - near.y) * ux) / length;
    along = ((x - near.x) * ux + (y - near.y) * uy) / length;
  };
  char what[160];
  for (const auto& p : changed) {
    Real across, along;
    place(static_cast<Real>(p.x), static_cast<Real>(p.y), across, along);
    if (!clip.holds(p.x, p.y) || across > half + slack || along < -slack_along ||
        along > length + slack_along) {
      std::snprintf(what, sizeof what, "pixel (%lld, %lld) outside the band of width %.9g",
                    static_cast<long long>(p.x), static_cast<long long>(p.y), width);
      fail(what);
    }
    if (after[static_cast<std::size_t>(p.y * fuzzing::kScreenWidth + p.x)] != colour)
      fail("a pixel not in the line's colour");
  }
  if (slack > 8 || half <= slack || length <= 2 * slack_along) return;
  const auto from = [](Real edge, std::int64_t limit) {
    return std::max(limit, static_cast<std::int64_t>(std::max<Real>(std::floor(edge), -1e6L)));
  };
  const auto to = [](Real edge, std::int64_t limit) {
    return std::min(limit, static_cast<std::int64_t>(std::min<Real>(std::ceil(edge), 1e6L)));
  };
  const std::int64_t left = from(std::min<Real>(p1.x, p2.x) - half, clip.x1);
  const std::int64_t right = to(std::max<Real>(p1.x, p2.x) + half, clip.x2);
  const std::int64_t top = from(std::min<Real>(p1.y, p2.y) - half, clip.y1);
  const std::int64_t bottom = to(std::max<Real>(p1.y, p2.y) + half, clip.y2);
  const WellInside band{near.x,
                        near.y,
                        static_cast<double>(ux),
                        static_cast<double>(uy),
                        static_cast<double>(length),
                        static_cast<double>(half - slack),
                        static_cast<double>(slack_along)};
  if (const auto unset = UnsetInside(band, after, colour, {left, top, right, bottom})) {
    std::snprintf(what, sizeof what, "pixel (%lld, %lld) well inside the band left unset",
                  static_cast<long long>(unset->x), static_cast<long long>(unset->y));
    fail(what);
  }
}

double AnyDouble(fuzzing::FuzzBytes& in, int extent) {
  if (in.byte() % 4 != 0) return Coordinate(in, extent);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | in.byte();
  return std::bit_cast<double>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::HeadlessMachine machine = platform::install_headless();
  platform::GraphicsScreen& screen = machine.graphics;
  fuzzing::FuzzBytes in(data, size);
  const int height = in.byte() % 2 == 0 ? 350 : 200;
  screen.set_mode(height);
  // The screen starts in colour 0, which lines are not drawn in; later lines
  // cross earlier ones, and a pixel already in a line's colour shows no change.
  for (int line = 0; line < 3 && !in.empty(); ++line) {
    const int routine = in.byte() % 4;
    const int colour = 1 + in.byte() % 15;
    // Colours are rounded and taken modulo 16.
    const float given_colour = static_cast<float>(colour + 16 * in.in_range(-2, 2)) +
                               static_cast<float>(in.byte() % 3 - 1) * 0.25f;
    // A clip given either way round, partly or wholly off the screen, or none.
    screen.release_clip();
    Clip clip = fuzzing::ClipBetween(0, 0, 639, height - 1, height);
    if (in.byte() % 4 != 0) {
      const int x1 = in.in_range(-100, 740), y1 = in.in_range(-100, height + 100);
      const int x2 = in.in_range(-100, 740), y2 = in.in_range(-100, height + 100);
      screen.set_clip(x1, y1, x2, y2);
      clip = fuzzing::ClipBetween(x1, y1, x2, y2, height);
    }
    machine.timer.pauses = 0;
    machine.speaker.tones.clear();
    const std::vector<std::uint8_t> before = Pixels(screen);
    Point p1, p2;
    if (routine == 0) {
      Ends(in, height, p1, p2);
      screen.set_colour(colour);
      toolkit::ClippedLine(p1.x, p1.y, p2.x, p2.y);
      CheckClippedLine(p1, p2, clip, before, Pixels(screen), colour, height);
      if (screen.colour() != colour) fuzzing::finding("ClippedLine changed the colour");
    } else if (routine == 1) {
      Ends(in, height, p1, p2);
      const bool key = in.byte() % 4 == 0;
      if (key) machine.keys.press(platform::kKeyEsc);
      toolkit::AnimatedLine(p1.x, p1.y, p2.x, p2.y, given_colour);
      const bool key_left = !machine.keys.exhausted();
      while (!machine.keys.exhausted()) machine.keys.read_nowait();
      CheckAnimatedLine(p1, p2, clip, before, Pixels(screen), colour, height, machine.timer.pauses,
                        static_cast<int>(machine.speaker.tones.size()), key, key_left);
    } else if (routine == 2) {
      Ends(in, height, p1, p2);
      const float width =
          in.byte() % 8 == 0 ? Coordinate(in, 64) : static_cast<float>(in.in_range(0, 160)) / 8.0f;
      toolkit::ThickLine(p1.x, p1.y, p2.x, p2.y, given_colour, width);
      CheckThickLine(p1, p2, width, clip, before, Pixels(screen), colour);
    } else {
      const double x1 = AnyDouble(in, 640), y1 = AnyDouble(in, height);
      const double x2 = AnyDouble(in, 640), y2 = AnyDouble(in, height);
      PixelModel model(height);
      fuzzing::ScreenLine(model, x1, y1, x2, y2, clip);
      screen.line(x1, y1, x2, y2, colour);
      if (const auto wrong = model.check(before, Pixels(screen), colour)) {
        std::fprintf(stderr, "line (%.17g, %.17g) to (%.17g, %.17g): %s\n", x1, y1, x2, y2,
                     wrong->c_str());
        fuzzing::finding("the screen's line set other pixels than its model");
      }
    }
  }
  return 0;
}
