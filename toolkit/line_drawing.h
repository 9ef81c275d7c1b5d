// Lines on the graphics screen: cut to the clip rectangle, drawn step by
// step at a visible pace, or drawn as a filled band of some width.
// Coordinates are pixels, x to the right and y downward.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>

namespace kalvent::toolkit {

// Slightly less than pi / 180, as the old system's constant 0.01745328 was
// held in single precision; every angle goes through it, both ways.
inline constexpr float kDegree = std::bit_cast<float>(std::uint32_t{0x3C8EFA2E});

inline constexpr std::chrono::microseconds kAnimationStepPause{2000};
inline constexpr double kAnimationToneHz = 25500;
inline constexpr double kAnimationToneTicks = 0.5;

// All three draw nothing for a coordinate (or width) that is not a number or
// is infinite, and cost only what shows inside the clip, however far the
// ends lie.

// The part of the segment inside the graphics screen's clip rectangle (the
// whole screen when none is set), in the current colour; nothing when no
// part of it is inside.
void ClippedLine(float x1, float y1, float x2, float y2);

// The segment in unit pieces from distance 1 to its length, a short pause
// after each piece and a tone after every twentieth. A key pressed meanwhile
// is taken and the rest of the pieces are drawn without pauses or tones.
// Pieces that set no pixel inside the clip are passed over without either,
// so a segment wholly outside returns at once and leaves a key waiting.
void AnimatedLine(float x1, float y1, float x2, float y2, float colour);

// The outline of a band `width` wide around the segment, filled: every
// pixel the outline encloses, and none outside it.
void ThickLine(float x1, float y1, float x2, float y2, float colour, float width);

}  // namespace kalvent::toolkit
