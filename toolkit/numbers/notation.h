// How rounded digits are written: the number text's own choice of fixed or
// exponent notation, and fixed notation for every value.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/numbers/rounded_digits.h"

namespace kalvent::toolkit {

// ' 1.5E-07' for float digits (significant 7, letter 'E'), ' .5', ' 1000000'.
std::string NumberNotation(const RoundedDigits& digits, int significant, char letter);

// The same digits without an exponent, written as the number text writes its
// fixed values: ' .00000015', ' 10000000000'.
std::string FixedNotation(const RoundedDigits& digits);

// ' NaN', ' Inf' or '-Inf' for a value that is no finite number.
template <typename Float>
std::optional<std::string_view> NonFiniteText(Float value) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
  return std::nullopt;
}

}  // namespace kalvent::toolkit
