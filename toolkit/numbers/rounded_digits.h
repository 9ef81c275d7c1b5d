// The significant digits of a number text: a finite value's exact binary
// expansion rounded to 7 (float) or 16 (double) digits, 5 or more rounding up.
#pragma once

#include <array>
#include <string_view>

namespace kalvent::toolkit {

inline constexpr int kFloatDigits = 7;
inline constexpr int kDoubleDigits = 16;

struct RoundedDigits {
  bool negative = false;  // never for zero, negative zero included
  std::array<char, kDoubleDigits> digits{};
  int count = 0;     // at least 1, no trailing zeros; zero is the one digit "0"
  int exponent = 0;  // power of ten of the last digit: value = digits x 10^exponent

  std::string_view text() const { return {digits.data(), static_cast<std::size_t>(count)}; }
};

// Only for finite values.
RoundedDigits RoundHalfUp(float value);
RoundedDigits RoundHalfUp(double value);

}  // namespace kalvent::toolkit
