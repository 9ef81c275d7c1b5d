/*
 * Checks that round_to_whole sends halves to the even neighbour, holds values outside the 32-bit
 * range at the nearer limit and turns NaN into 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {
namespace {

TEST(RoundToWhole, HalvesGoToTheEvenNeighbour) {
  // 1.5 and 2.5 both give 2.
  const std::pair<double, std::int32_t> cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4, 2},
      {2.6, 3},
      {-0.4, 0},
      {7.0, 7},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {std::nan(""), 0},
  };
  for (const auto& [value, whole] : cases) EXPECT_EQ(round_to_whole(value), whole) << value;
}

}  // namespace
}  // namespace kalvent::toolkit
