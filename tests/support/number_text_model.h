// An independent model of the number text, shared by its test and its fuzzer.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kalvent::testing {

// An independent model of the number text: the exact expansion written out in
// fixed notation by to_chars, rounded half up by hand on its digit string.
struct ModelText {
  std::string text;
  bool tie = false;  // the dropped digits are exactly one 5
};

template <typename Float>
ModelText ModelNumberText(Float value, int significant, char letter) {
  if (value == 0) return {" 0"};
  std::vector<char> buffer(1500);
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                 std::chars_format::fixed, 1100)
                       .ptr;
  const std::string fixed(buffer.data(), end);
  const auto point = static_cast<int>(fixed.find('.'));
  std::string digits = fixed.substr(0, point) + fixed.substr(point + 1);
  const auto first = static_cast<int>(digits.find_first_not_of('0'));
  int power = point - 1 - first;  // of the first significant digit
  digits = digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  const bool tie = static_cast<int>(digits.size()) == significant + 1 && digits.back() == '5';
  if (static_cast<int>(digits.size()) > significant) {
    const bool up = digits[significant] >= '5';
    digits.resize(significant);
    if (up) {
      int i = significant - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++power;
      } else {
        ++digits[i];
      }
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  const int e = power - n + 1;
  std::string text = value < 0 ? "-" : " ";
  if (std::abs(e) <= significant && e + n <= significant) {
    if (e + n <= 0) return {text + "." + std::string(-(e + n), '0') + digits, tie};
    if (e >= 0) return {text + digits + std::string(e, '0'), tie};
    return {text + digits.substr(0, e + n) + "." + digits.substr(e + n), tie};
  }
  text += digits.substr(0, 1);
  if (n > 1) text += "." + digits.substr(1);
  std::array<char, 16> exponent{};
  std::snprintf(exponent.data(), exponent.size(), "%c%c%02d", letter, power < 0 ? '-' : '+',
                std::abs(power));
  return {text + exponent.data(), tie};
}

}  // namespace kalvent::testing
