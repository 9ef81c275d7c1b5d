/*
 * Draws a line in steps of one unit, pausing after each step and sounding a tone at every
 * twentieth. A key press ends the pauses and tones, and the rest is drawn at once.
 */
#include <cmath>

#include "platform/machine.h"
#include "toolkit/line_direction.h"
#include "toolkit/line_drawing.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

void AnimatedLine(float x1, float y1, float x2, float y2, float colour) {
  auto& machine = platform::machine();
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float a = DirectionDegrees(dx, dy, true);
  const float length = std::pow(dx * dx + dy * dy, 0.5f);
  const float cos_a = std::cos(a * kDegree);
  const float sin_a = std::sin(a * kDegree);
  const int c = round_to_whole(colour);
  bool skipped = false;
  // Each piece runs from s to s + 1: length 10 takes s from 1 to 9, and a length under 2 draws
  // nothing.
  for (float s = 1; s <= length - 1; s = s + 1) {
    machine.graphics().line(x1 + s * cos_a, y1 + s * sin_a, x1 + (s + 1) * cos_a,
                            y1 + (s + 1) * sin_a, c);
    if (skipped) continue;
    machine.timer().pause(kAnimationStepPause);
    if (std::fmod(s, 20.0f) == 0) machine.speaker().tone(kAnimationToneHz, kAnimationToneTicks);
    if (machine.keyboard().key_pressed()) {
      // Takes the key that did the skipping.
      machine.keyboard().read_nowait();
      skipped = true;
    }
  }
}

}  // namespace kalvent::toolkit
