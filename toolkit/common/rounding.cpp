#include <cfenv>
#include <cmath>
#include <limits>

#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

std::int32_t round_to_whole(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  // nearbyint rounds halves to even in the default rounding mode.
  const double whole = std::nearbyint(value);
  if (whole <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (whole >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(whole);
}

}  // namespace kalvent::toolkit
