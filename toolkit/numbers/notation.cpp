#include "toolkit/numbers/notation.h"

#include <array>
#include <cstdlib>

namespace kalvent::toolkit {

namespace {

char SignOf(const RoundedDigits& digits) { return digits.negative ? '-' : ' '; }

}  // namespace

std::string FixedNotation(const RoundedDigits& digits) {
  const std::string_view text = digits.text();
  const int count = digits.count;
  const int exponent = digits.exponent;
  const int whole_digits = exponent + count;  // digits before the point
  const auto zeros =
      static_cast<std::size_t>(std::abs(whole_digits <= 0 ? whole_digits : exponent));
  // One allocation of the final length: this is on the path of every number text.
  std::string result;
  result.reserve(2 + zeros + text.size());
  result.push_back(SignOf(digits));
  if (whole_digits <= 0) {
    result.push_back('.');
    result.append(zeros, '0');
    result.append(text);
  } else if (exponent >= 0) {
    result.append(text);
    result.append(zeros, '0');
  } else {
    result.append(text.substr(0, static_cast<std::size_t>(whole_digits)));
    result.push_back('.');
    result.append(text.substr(static_cast<std::size_t>(whole_digits)));
  }
  return result;
}

std::string NumberNotation(const RoundedDigits& digits, int significant, char letter) {
  const int count = digits.count;
  const int exponent = digits.exponent;
  if (std::abs(exponent) <= significant && exponent + count <= significant) {
    return FixedNotation(digits);
  }
  // Sign, digits, point, letter, sign and three exponent digits at most.
  std::array<char, kDoubleDigits + 7> text{};
  std::size_t length = 0;
  const auto put = [&](char c) { text[length++] = c; };
  put(SignOf(digits));
  put(digits.digits[0]);
  if (count > 1) {
    put('.');
    for (int i = 1; i < count; ++i) put(digits.digits[static_cast<std::size_t>(i)]);
  }
  const int power = exponent + count - 1;  // of the first digit
  put(letter);
  put(power < 0 ? '-' : '+');
  const int magnitude = std::abs(power);  // below 400 for any double
  if (magnitude >= 100) put(static_cast<char>('0' + magnitude / 100));
  put(static_cast<char>('0' + magnitude / 10 % 10));
  put(static_cast<char>('0' + magnitude % 10));
  return std::string(text.data(), length);
}

}  // namespace kalvent::toolkit
