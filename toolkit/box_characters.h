// The box characters of code page 437.
#pragma once

namespace kalvent::toolkit {

// Gives names to the single and double line characters from which frames and boxes are put
// together. All are single bytes above 0x7F, so they are negative where char is signed.
inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kVertical = '\xB3';
// Named for where the arm points: DrawTitledBox puts this one in its left side.
inline constexpr char kTeeRight = '\xC3';  // "├"
inline constexpr char kTeeLeft = '\xB4';   // "┤"

inline constexpr char kDoubleTopLeft = '\xC9';
inline constexpr char kDoubleTopRight = '\xBB';
inline constexpr char kDoubleBottomLeft = '\xC8';
inline constexpr char kDoubleBottomRight = '\xBC';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';

}  // namespace kalvent::toolkit
