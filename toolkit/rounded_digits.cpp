#include "toolkit/rounded_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kalvent::toolkit {

namespace {

// Why a few guard digits decide the rounding.
//
// Let x be the exact value's digits after the first M, read as a number of
// units of the last guard digit, so 0 <= x < 10^G, and let h = 5 x 10^(G-1)
// be the half. Rounding half up at M digits means rounding up exactly when
// x >= h. to_chars with M + G digits rounds the exact expansion correctly
// (ties to even, but that only matters for the G-th guard digit) and gives a
// tail T with |T - x| <= 1/2:
//  - T > h: x >= T - 1/2 > h, so up; the first guard digit is >= 5.
//  - T < h: x <= T + 1/2 < h + 1, and since T <= h - 1, x <= h - 1/2 < h,
//    so not up; the first guard digit is < 5 unless T is 5 followed by zeros.
//  - T = h ("500"): x can lie on either side of h, or on it: the exact
//    expansion decides. Real ties (1234566.5f) land here, and otherwise
//    about one value in 10^G, so the long expansion stays off the hot path.
//  - x rounded up to 10^G: to_chars has already carried into the first M
//    digits (perhaps into a new power of ten) and shows T = 0; half up would
//    round up too, since x >= 10^G - 1/2 >= h, so keeping its digits is right.
// In the T = h case the first M digits are the exact ones, because x stays
// within 1/2 of h, far from 0 and 10^G, so only the (M+1)-th exact digit is
// needed.
constexpr int kGuardDigits = 3;

template <typename Float>
struct Limits;
template <>
struct Limits<float> {
  static constexpr int kDigits = kFloatDigits;
  // The longest exact expansion of a float: (2^24 - 1) x 2^-149, 112 digits.
  static constexpr int kExactDigits = 112;
};
template <>
struct Limits<double> {
  static constexpr int kDigits = kDoubleDigits;
  // (2^53 - 1) x 2^-1074 has 767 significant digits.
  static constexpr int kExactDigits = 767;
};

// Scientific notation, "d.ddde-XX", with this many significant digits.
template <typename Float, int kSignificant>
struct Scientific {
  std::array<char, kSignificant + 8> text{};
  const char* end = nullptr;

  explicit Scientific(Float magnitude) {
    end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                        std::chars_format::scientific, kSignificant - 1)
              .ptr;
  }
  // The i-th significant digit, from 0.
  char digit(int i) const { return i == 0 ? text[0] : text[i + 1]; }
  int power() const {
    const char* e = text.data() + kSignificant + 1;  // after "d." and the digits
    const char* number = e + 1;
    if (*number == '+') ++number;
    int power = 0;
    std::from_chars(number, end, power);
    return power;
  }
};

template <typename Float>
RoundedDigits Round(Float value) {
  constexpr int kDigits = Limits<Float>::kDigits;
  RoundedDigits result;
  if (value == 0) {
    result.digits[0] = '0';
    result.count = 1;
    return result;
  }
  result.negative = std::signbit(value);
  const Float magnitude = std::fabs(value);

  const Scientific<Float, kDigits + kGuardDigits> guarded(magnitude);
  for (int i = 0; i < kDigits; ++i) result.digits[i] = guarded.digit(i);
  int power = guarded.power();

  bool round_up = guarded.digit(kDigits) >= '5';
  bool half = guarded.digit(kDigits) == '5';
  for (int i = kDigits + 1; half && i < kDigits + kGuardDigits; ++i) {
    half = guarded.digit(i) == '0';
  }
  if (half) {
    const Scientific<Float, Limits<Float>::kExactDigits + 1> exact(magnitude);
    round_up = exact.digit(kDigits) >= '5';
  }

  if (round_up) {
    int i = kDigits - 1;
    for (; i >= 0 && result.digits[i] == '9'; --i) result.digits[i] = '0';
    if (i >= 0) {
      ++result.digits[i];
    } else {
      result.digits[0] = '1';  // 9.999... became 10
      ++power;
    }
  }
  int count = kDigits;
  while (result.digits[count - 1] == '0') --count;
  result.count = count;
  result.exponent = power - (count - 1);
  return result;
}

}  // namespace

RoundedDigits RoundHalfUp(float value) { return Round(value); }
RoundedDigits RoundHalfUp(double value) { return Round(value); }

}  // namespace kalvent::toolkit
