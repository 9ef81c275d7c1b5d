#include "toolkit/numbers/rounded_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "toolkit/numbers/halfway.h"

namespace kalvent::toolkit {

namespace {

// Why a few guard digits decide the rounding.
//
// Let x be the exact expansion's digits after the first M, read as a number
// of units of the last of G guard digits (0 <= x < 10^G), and h = 5 x 10^(G-1)
// the half: rounding half up at M digits rounds up exactly when x >= h.
// to_chars at M + G digits rounds the exact expansion correctly (to even on a
// tie, which only moves the last guard digit), so its guard digits T, read as
// a whole number, satisfy |T - x| <= 1/2:
//  - T > h: x >= T - 1/2 >= h + 1/2, so up.
//  - T < h: x <= T + 1/2 <= h - 1/2, so not up.
//  - T = h (guard digits "500"): x lies within 1/2 of h, on either side or
//    on it; only here is the binary value compared with the halfway point
//    exactly. Exact ties (1234566.5f) land here, other values about once in
//    10^G. The first M digits are already the exact ones: x is far from 0
//    and 10^G.
//  - x >= 10^G - 1/2: to_chars carried into the first M digits (perhaps into
//    a new power of ten) and shows T = 0; half up rounds up too (x >= h), so
//    its digits stand.
// So "up" is: first guard digit >= 5, except for "500", which the exact
// comparison settles.
constexpr int kGuardDigits = 3;
static_assert(kGuardDigits <= 7);  // the "5000000" that the guard digits are compared with

template <typename Float>
struct Limits;
template <>
struct Limits<float> {
  static constexpr int kDigits = kFloatDigits;
};
template <>
struct Limits<double> {
  static constexpr int kDigits = kDoubleDigits;
};

// Scientific notation, "d.ddde-XX", with this many significant digits.
template <typename Float, int kSignificant>
struct Scientific {
  std::array<char, kSignificant + 8> text;
  const char* end;

  explicit Scientific(Float magnitude)
      : end(std::to_chars(text.data(), text.data() + text.size(), magnitude,
                          std::chars_format::scientific, kSignificant - 1)
                .ptr) {}
  // The i-th significant digit, from 0.
  char digit(int i) const { return text[static_cast<std::size_t>(i == 0 ? 0 : i + 1)]; }
  const char* after_first() const { return text.data() + 2; }
  int power() const {
    const char* c = text.data() + kSignificant + 2;  // after "d.", the digits and "e"
    const bool negative = *c++ == '-';
    int power = 0;
    for (; c < end; ++c) power = power * 10 + (*c - '0');
    return negative ? -power : power;
  }
};

template <std::size_t kCount>
std::uint64_t WholeNumberOf(const std::array<char, kCount>& digits, int count) {
  std::uint64_t whole = 0;
  for (int i = 0; i < count; ++i)
    whole = whole * 10 + static_cast<std::uint64_t>(digits[static_cast<std::size_t>(i)] - '0');
  return whole;
}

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
  result.digits[0] = guarded.digit(0);
  std::memcpy(result.digits.data() + 1, guarded.after_first(), kDigits - 1);
  int power = guarded.power();

  const char* guard = guarded.after_first() + kDigits - 1;
  bool round_up = guard[0] >= '5';
  if (std::memcmp(guard, "5000000", kGuardDigits) == 0) {
    round_up = AtOrPastHalf(BinaryOf(magnitude), WholeNumberOf(result.digits, kDigits),
                            power - (kDigits - 1));
  }

  if (round_up) {
    int i = kDigits - 1;
    for (; i >= 0 && result.digits[static_cast<std::size_t>(i)] == '9'; --i) {
      result.digits[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++result.digits[static_cast<std::size_t>(i)];
    } else {
      result.digits[0] = '1';  // 9.999... became 10
      ++power;
    }
  }
  int count = kDigits;
  while (result.digits[static_cast<std::size_t>(count - 1)] == '0') --count;
  result.count = count;
  result.exponent = power - (count - 1);
  return result;
}

}  // namespace

RoundedDigits RoundHalfUp(float value) { return Round(value); }
RoundedDigits RoundHalfUp(double value) { return Round(value); }

}  // namespace kalvent::toolkit
