/*
 * Writes already rounded decimal digits as text, in plain or exponent form. The digits are read as
 * a whole number times ten to the power `exponent`, and each result starts with a minus sign or a
 * blank.
 */
#include "toolkit/number_notation.h"

#include <cstdlib>

namespace kalvent::toolkit {

namespace {

char SignOf(const RoundedDigits& digits) { return digits.negative ? '-' : ' '; }

}  // namespace

std::string FixedNotation(const RoundedDigits& digits) {
  const std::string_view text = digits.text();
  const int count = digits.count;
  const int exponent = digits.exponent;
  // Digits 125 with exponent -2 leave 1 digit before the point, giving 1.25; exponent -5 gives -2,
  // so two zeros follow the point: .00125. Exponent 2 appends two zeros: 12500.
  const int whole_digits = exponent + count;  // digits before the point
  std::string result(1, SignOf(digits));
  if (whole_digits <= 0) {
    result.push_back('.');
    result.append(static_cast<std::size_t>(-whole_digits), '0');
    result.append(text);
  } else if (exponent >= 0) {
    result.append(text);
    result.append(static_cast<std::size_t>(exponent), '0');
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
  // With 7 significant digits, 125 and exponent 4 just fit as 1250000; exponent 5 would need 8
  // places and takes the exponent form.
  if (std::abs(exponent) <= significant && exponent + count <= significant) {
    return FixedNotation(digits);
  }
  const std::string_view text = digits.text();
  std::string result(1, SignOf(digits));
  // Needs at least one digit in the text.
  result.push_back(text[0]);
  if (count > 1) {
    result.push_back('.');
    result.append(text.substr(1));
  }
  const int power = exponent + count - 1;  // of the first digit
  result.push_back(letter);
  result.push_back(power < 0 ? '-' : '+');
  const int magnitude = std::abs(power);  // below 400 for any double
  // The power has at least two digits, and a third only from 100 on: 8 gives 08, 120 gives 120.
  if (magnitude >= 100) result.push_back(static_cast<char>('0' + magnitude / 100));
  result.push_back(static_cast<char>('0' + magnitude / 10 % 10));
  result.push_back(static_cast<char>('0' + magnitude % 10));
  return result;
}

}  // namespace kalvent::toolkit
