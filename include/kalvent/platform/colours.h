// The PC text palette and the attribute byte of a screen cell.
#pragma once

#include <cstdint>

namespace kalvent::platform {

// Numbers colours 0 to 15, where adding 8 to one of the first eight gives its brighter partner,
// and packs a foreground and background pair into one byte or splits it again.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

// A background keeps three bits, so kYellow on kLightBlue (9) gives 0x1E, the same as on kBlue;
// bit 7 stays clear.
constexpr std::uint8_t make_attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background & 7) << 4) | (foreground & 15));
}
constexpr int foreground_of(std::uint8_t attribute) { return attribute & 15; }
// Bit 7 is masked off: 0x9E gives 1, not 9.
constexpr int background_of(std::uint8_t attribute) { return (attribute >> 4) & 7; }

}  // namespace kalvent::platform
