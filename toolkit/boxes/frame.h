// Frames drawn one character at a time, for the pick list's single frame and
// the double frame of the boxes.
#pragma once

#include <kalvent/toolkit/boxes.h>

namespace kalvent::toolkit {

// The characters of a frame drawn cell by cell.
struct FrameCharacters {
  char top_left;
  char top_right;
  char bottom_left;
  char bottom_right;
  char horizontal;
  char vertical;
};

inline constexpr FrameCharacters kSingleFrame{kTopLeft,     kTopRight,   kBottomLeft,
                                              kBottomRight, kHorizontal, kVertical};
inline constexpr FrameCharacters kDoubleFrame{kDoubleTopLeft,    kDoubleTopRight,
                                              kDoubleBottomLeft, kDoubleBottomRight,
                                              kDoubleHorizontal, kDoubleVertical};

// Corners at (top, left), (top, right), (bottom, left), (bottom, right), one
// character at a time, each as a line; the inside is not touched. Cells off
// the screen are skipped.
void DrawFrameOf(const FrameCharacters& frame, float left, float top, float right, float bottom);

}  // namespace kalvent::toolkit
