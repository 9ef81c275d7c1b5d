// The single-line box characters of code page 437.
#pragma once

namespace kalvent::toolkit {

inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kVertical = '\xB3';

}  // namespace kalvent::toolkit
