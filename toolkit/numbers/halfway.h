// Whether a binary value lies at or past the halfway point between two
// decimal results, decided exactly on its mantissa and exponent.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace kalvent::toolkit {

// value = mantissa x 2^exponent
struct BinaryValue {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

// Only for finite values; the sign is dropped.
template <typename Float>
BinaryValue BinaryOf(Float value) {
  using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
  constexpr int kFraction = std::numeric_limits<Float>::digits - 1;
  constexpr int kBias = std::numeric_limits<Float>::max_exponent - 1 + kFraction;
  const auto bits = std::bit_cast<Bits>(value);
  const std::uint64_t fraction = bits & ((Bits{1} << kFraction) - 1);
  const int biased =
      static_cast<int>(bits >> kFraction) & (2 * std::numeric_limits<Float>::max_exponent - 1);
  if (biased == 0) return {fraction, 1 - kBias};  // subnormal
  return {fraction | std::uint64_t{1} << kFraction, biased - kBias};
}

// value >= (kept + 1/2) x 10^power, for kept below 2^60 and kept x 10^power
// within a factor of ten of the value.
bool AtOrPastHalf(BinaryValue value, std::uint64_t kept, int power);

}  // namespace kalvent::toolkit
