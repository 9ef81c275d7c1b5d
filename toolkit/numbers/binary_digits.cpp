#include <cmath>

#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

std::string BinaryDigits(float value) {
  if (!std::isfinite(value)) return "00000000";
  // The low eight bits of the whole number, in two's complement when negative;
  // within 32 bits this is the AND with each power of two, and beyond them it
  // still shows the number's own low bits instead of a clamped value's.
  // nearbyint takes halves to the even neighbour.
  const double low = std::fmod(std::nearbyint(static_cast<double>(value)), 256.0);
  const auto bits = static_cast<unsigned>(low < 0 ? low + 256 : low);
  std::string result(8, '0');
  for (int i = 0; i < 8; ++i) {
    if (bits & (1u << (7 - i))) result[static_cast<std::size_t>(i)] = '1';
  }
  return result;
}

}  // namespace kalvent::toolkit
