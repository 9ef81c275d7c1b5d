// The pixels of a line worked out apart from the drawing code, for the line
// and drawing file harnesses. At each step along the longer axis the pixel
// is the one nearest the line between the rounded ends, halves going toward
// the start; ends round halves to even. Where double precision cannot place
// a far line exactly, the model allows the pixels its error can reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvent::fuzzing {

__extension__ typedef __int128 Wide;

inline constexpr int kScreenWidth = 640;
// Ends this far out are drawn exactly; past it the screen cuts the line first.
inline constexpr double kExactEnds = 0x1p52;

struct Pixel {
  std::int64_t x, y;
  bool operator==(const Pixel&) const = default;
};

// Inclusive; empty when a first edge lies past its second.
struct Clip {
  std::int64_t x1, y1, x2, y2;
  bool empty() const { return x1 > x2 || y1 > y2; }
  bool holds(std::int64_t x, std::int64_t y) const {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
  }
};

// The rectangle between two corners given in any order, cut to the screen.
inline Clip ClipBetween(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                        int height) {
  return {std::max<std::int64_t>(std::min(x1, x2), 0), std::max<std::int64_t>(std::min(y1, y2), 0),
          std::min<std::int64_t>(std::max(x1, x2), kScreenWidth - 1),
          std::min<std::int64_t>(std::max(y1, y2), height - 1)};
}

inline Wide FloorDiv(Wide a, Wide b) {  // b > 0
  const Wide q = a / b;
  return q * b > a ? q - 1 : q;
}
inline Wide CeilDiv(Wide a, Wide b) { return -FloorDiv(-a, b); }
inline Wide Abs(Wide a) { return a < 0 ? -a : a; }

// plot(x, y) for the pixels of the line between whole-number ends (within
// 2^62) that lie in the clip, one for each step of the longer axis.
template <typename Plot>
void RasterPixels(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                  const Clip& clip, Plot&& plot) {
  if (clip.empty()) return;
  const bool x_major = Abs(Wide{x2} - x1) >= Abs(Wide{y2} - y1);
  const Wide a1 = x_major ? x1 : y1, a2 = x_major ? x2 : y2;
  const Wide b1 = x_major ? y1 : x1, b2 = x_major ? y2 : x2;
  const Wide lo = std::max<Wide>(std::min(a1, a2), x_major ? clip.x1 : clip.y1);
  const Wide hi = std::min<Wide>(std::max(a1, a2), x_major ? clip.x2 : clip.y2);
  const Wide major = Abs(a2 - a1), minor = Abs(b2 - b1);
  for (Wide a = lo; a <= hi; ++a) {
    // The minor offset after i steps is i * minor / major, a half rounded
    // back toward the start.
    const Wide i = Abs(a - a1);
    const Wide offset = major == 0 ? 0 : CeilDiv(2 * i * minor - major, 2 * major);
    const Wide b = b1 + (b2 >= b1 ? offset : -offset);
    const auto x = static_cast<std::int64_t>(x_major ? a : b);
    const auto y = static_cast<std::int64_t>(x_major ? b : a);
    if (clip.holds(x, y)) plot(x, y);
  }
}

// What a drawing may do to the screen: pixels it may set, and groups of
// which it must set at least one.
class PixelModel {
 public:
  explicit PixelModel(int height)
      : height_(height), allowed_((static_cast<std::size_t>(kScreenWidth) * height + 63) / 64, 0) {}

  void must(std::int64_t x, std::int64_t y) { box(x, y, x, y, true); }
  // Any pixel of the box may be set; one must when `required`.
  void box(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, bool required) {
    x1 = std::max<std::int64_t>(x1, 0);
    y1 = std::max<std::int64_t>(y1, 0);
    x2 = std::min<std::int64_t>(x2, kScreenWidth - 1);
    y2 = std::min<std::int64_t>(y2, height_ - 1);
    if (x1 > x2 || y1 > y2) return;
    for (std::int64_t y = y1; y <= y2; ++y) {
      for (std::int64_t x = x1; x <= x2; ++x)
        allowed_[index(x, y) / 64] |= 1ull << index(x, y) % 64;
    }
    if (required) required_.push_back({x1, y1, x2, y2});
  }
  void anything_in(const Clip& clip) {
    if (!clip.empty()) box(clip.x1, clip.y1, clip.x2, clip.y2, false);
  }

  // Every pixel that differs from `base` is allowed and has `colour`, and
  // every required group has a pixel of `colour`. A description when not.
  __attribute__((no_sanitize("coverage"))) std::optional<std::string> check(
      std::span<const std::uint8_t> base, std::span<const std::uint8_t> after, int colour) const {
    char what[160];
    const std::uint8_t* was = base.data();
    const std::uint8_t* is = after.data();
    const std::uint64_t* allowed = allowed_.data();
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (is[i] == was[i]) continue;
      const auto x = static_cast<int>(i % kScreenWidth), y = static_cast<int>(i / kScreenWidth);
      if ((allowed[i / 64] >> i % 64 & 1) == 0) {
        std::snprintf(what, sizeof what, "pixel (%d, %d) set, the line does not pass it", x, y);
        return what;
      }
      if (after[i] != colour) {
        std::snprintf(what, sizeof what, "pixel (%d, %d) in colour %d, not %d", x, y, after[i],
                      colour);
        return what;
      }
    }
    for (const Clip& group : required_) {
      bool set = false;
      for (std::int64_t y = group.y1; y <= group.y2 && !set; ++y) {
        for (std::int64_t x = group.x1; x <= group.x2 && !set; ++x) {
          set = after[index(x, y)] == colour;
        }
      }
      if (!set) {
        std::snprintf(what, sizeof what, "no pixel of (%lld, %lld) to (%lld, %lld) set",
                      static_cast<long long>(group.x1), static_cast<long long>(group.y1),
                      static_cast<long long>(group.x2), static_cast<long long>(group.y2));
        return what;
      }
    }
    return std::nullopt;
  }

 private:
  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
  }
  int height_;
  std::vector<std::uint64_t> allowed_;  // a bit a pixel
  std::vector<Clip> required_;
};

// The screen's line between two points of any value: exact while the
// rounded ends lie within kExactEnds. Farther, the screen first cuts the
// line in double precision; an end within the cut stays exact, so the
// error at the screen grows with that end's distance, and where both ends
// are far it can be anything.
inline void ScreenLine(PixelModel& model, double x1, double y1, double x2, double y2,
                       const Clip& clip) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const double rx1 = std::nearbyint(x1), ry1 = std::nearbyint(y1);
  const double rx2 = std::nearbyint(x2), ry2 = std::nearbyint(y2);
  const auto reach = [](double x, double y) { return std::max(std::abs(x), std::abs(y)); };
  if (std::max(reach(rx1, ry1), reach(rx2, ry2)) <= kExactEnds) {
    RasterPixels(static_cast<std::int64_t>(rx1), static_cast<std::int64_t>(ry1),
                 static_cast<std::int64_t>(rx2), static_cast<std::int64_t>(ry2), clip,
                 [&](std::int64_t x, std::int64_t y) { model.must(x, y); });
    return;
  }
  if (clip.empty()) return;
  const bool first_nearer = reach(rx1, ry1) <= reach(rx2, ry2);
  const long double nx = first_nearer ? rx1 : rx2, ny = first_nearer ? ry1 : ry2;
  const long double fx = first_nearer ? rx2 : rx1, fy = first_nearer ? ry2 : ry1;
  const long double near_reach = std::max(std::abs(nx), std::abs(ny));
  const long double error =
      near_reach <= 0x1p51L ? (near_reach + 4096) * 0x1p-48L + 0x1p-40L : near_reach * 0x1p-48L;
  if (error > 64) {
    model.anything_in(clip);
    return;
  }
  const bool x_major = std::abs(fx - nx) >= std::abs(fy - ny);
  const long double an = x_major ? nx : ny, af = x_major ? fx : fy;
  const long double bn = x_major ? ny : nx, bf = x_major ? fy : fx;
  const long double slope = (bf - bn) / (af - an);
  // Halves go toward the first end's side.
  const bool toward_lower = first_nearer ? bf > bn : bf < bn;
  const long double lo =
      std::max(std::min(an, af), static_cast<long double>(x_major ? clip.x1 : clip.y1));
  const long double hi =
      std::min(std::max(an, af), static_cast<long double>(x_major ? clip.x2 : clip.y2));
  for (long double a = lo; a <= hi; a += 1) {
    const long double m = bn + (a - an) * slope;
    if (std::abs(m) > 0x1p60L) continue;
    std::int64_t low, high;
    if (error < 0.25L) {
      const long double below = std::floor(m);
      const long double fraction = m - below;
      const bool tie = std::abs(fraction - 0.5L) <= error;
      const long double nearest =
          tie ? (toward_lower ? below : below + 1) : (fraction < 0.5L ? below : below + 1);
      low = high = static_cast<std::int64_t>(nearest);
      if (tie) {
        low = static_cast<std::int64_t>(below);
        high = low + 1;
      }
    } else {
      low = static_cast<std::int64_t>(std::ceil(m - 0.5L - error));
      high = static_cast<std::int64_t>(std::floor(m + 0.5L + error));
    }
    const auto ia = static_cast<std::int64_t>(a);
    const bool inside =
        x_major ? low >= clip.y1 && high <= clip.y2 : low >= clip.x1 && high <= clip.x2;
    const bool required = inside && error <= 2;
    if (x_major) {
      model.box(ia, std::max(low, clip.y1), ia, std::min(high, clip.y2), required);
    } else {
      model.box(std::max(low, clip.x1), ia, std::min(high, clip.x2), ia, required);
    }
  }
}

}  // namespace kalvent::fuzzing
