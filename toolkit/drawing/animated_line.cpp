#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/graphics/segment_clip.h"
#include "toolkit/drawing/line_direction.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

// Up to here from the origin single precision, as of old, places every
// piece within a small fraction of a pixel; a segment reaching farther is
// worked in double precision, direction and pieces alike.
constexpr float kSingleReach = 0x1p16f;

// How far outside the clip a piece may start and still set a pixel inside:
// the piece's unit length, the rounding of both ends, and their
// single-precision error near the screen, with room to spare.
constexpr double kPieceReach = 9;

// Narrows [low, high], distances along the ray from (x, y), to those inside
// the clip widened by kPieceReach, edge by edge; false when none is.
bool Narrow(double x, double y, double cos_a, double sin_a, const platform::PixelRect& clip,
            double& low, double& high) {
  return platform::NarrowToRectangle(x, y, cos_a, sin_a, clip.x1 - kPieceReach,
                                     clip.y1 - kPieceReach, clip.x2 + kPieceReach,
                                     clip.y2 + kPieceReach, low, high);
}

}  // namespace

void AnimatedLine(float x1, float y1, float x2, float y2, float colour) {
  for (const float value : {x1, y1, x2, y2}) {
    if (!std::isfinite(value)) return;
  }
  auto& machine = platform::machine();
  auto& screen = machine.graphics();
  const bool single =
      std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) <= kSingleReach;
  float cos_f = 0;
  float sin_f = 0;
  double cos_a, sin_a, last;
  if (single) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::pow(dx * dx + dy * dy, 0.5f);
    const float a = DirectionDegrees(dx, dy, true);
    cos_f = std::cos(a * kDegree);
    sin_f = std::sin(a * kDegree);
    cos_a = cos_f;
    sin_a = sin_f;
    last = std::floor(length - 1);
  } else {
    const double wide_dx = double{x2} - x1;
    const double wide_dy = double{y2} - y1;
    const double a = DirectionDegrees(wide_dx, wide_dy, true);
    cos_a = std::cos(a * double{kDegree});
    sin_a = std::sin(a * double{kDegree});
    last = std::floor(std::hypot(wide_dx, wide_dy) - 1);
  }
  const auto at = [&](double s) -> platform::Corner {
    if (single) {
      const float f = static_cast<float>(s);
      return {x1 + f * cos_f, y1 + f * sin_f};
    }
    return {x1 + s * cos_a, y1 + s * sin_a};
  };

  // Only pieces near the clip are drawn, however long the segment.
  const platform::PixelRect clip = screen.clip();
  double low = 1;
  double high = last;
  if (clip.x1 > clip.x2 || clip.y1 > clip.y2 || last < 1 ||
      !Narrow(x1, y1, cos_a, sin_a, clip, low, high)) {
    return;
  }
  const double first_piece = std::ceil(low);
  const double last_piece = std::floor(high);
  if (first_piece > last_piece) return;
  // No straight path across the widened clip is longer than its diagonal;
  // the bound holds the loop where double precision cannot place pieces.
  const double most = std::ceil(std::hypot(clip.x2 - clip.x1 + 2 * kPieceReach,
                                           clip.y2 - clip.y1 + 2 * kPieceReach)) +
                      2;
  const auto pieces = static_cast<std::int64_t>(std::min(last_piece - first_piece + 1, most));

  const int c = round_to_whole(colour);
  bool skipped = false;
  for (std::int64_t i = 0; i < pieces; ++i) {
    const double s = first_piece + static_cast<double>(i);
    const platform::Corner from = at(s);
    const platform::Corner to = at(s + 1);
    // A piece that shows nothing takes no time.
    const int shown = screen.line(from.x, from.y, to.x, to.y, c);
    if (skipped || shown == 0) continue;
    machine.timer().pause(kAnimationStepPause);
    if (std::fmod(s, 20.0) == 0) machine.speaker().tone(kAnimationToneHz, kAnimationToneTicks);
    if (machine.keyboard().key_pressed()) {
      machine.keyboard().read_key(platform::Keyboard::kNoWait);
      skipped = true;
    }
  }
}

}  // namespace kalvent::toolkit
