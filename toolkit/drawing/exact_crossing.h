// Where the line through two single-precision points crosses x = e or
// y = e, however far the points lie: the products of the points' numbers
// are exact in double precision and are summed without loss, so only the
// last division rounds.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvent::toolkit {

// a + b as the rounded sum and what the rounding lost (Knuth's two-sum).
inline void TwoSum(double a, double b, double& sum, double& lost) {
  sum = a + b;
  const double b_part = sum - a;
  lost = (a - (sum - b_part)) + (b - b_part);
}

// The sum of exact terms, nearly correctly rounded: the terms grow an
// expansion of parts that do not overlap (Shewchuk), summed smallest first.
template <std::size_t N>
double ExactSum(const std::array<double, N>& terms) {
  std::array<double, N> parts{};
  std::size_t count = 0;
  for (const double term : terms) {
    double carry = term;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      double lost = 0;
      TwoSum(carry, parts[i], carry, lost);
      if (lost != 0) parts[kept++] = lost;
    }
    parts[kept++] = carry;
    count = kept;
  }
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += parts[i];
  return sum;
}

// y on the line at x = e (x1 != x2); e a whole number of the screen.
inline double YAtX(float x1, float y1, float x2, float y2, double e) {
  const double numerator =
      ExactSum(std::array<double, 4>{double{x2} * y1, -(double{x1} * y2), e * y2, -(e * y1)});
  return numerator / (double{x2} - double{x1});
}

// x on the line at y = e (y1 != y2).
inline double XAtY(float x1, float y1, float x2, float y2, double e) {
  const double numerator =
      ExactSum(std::array<double, 4>{double{x1} * y2, -(double{x2} * y1), e * x2, -(e * x1)});
  return numerator / (double{y2} - double{y1});
}

}  // namespace kalvent::toolkit
